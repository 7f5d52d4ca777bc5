// Who the launcher is: the names and version it shows, logs and hands to the shell.
#pragma once

#include <string_view>

namespace orvane::launcher {

inline constexpr std::string_view product_name = "Orvane Launcher";
inline constexpr std::string_view launcher_version = "1.0.0";
// Reverse-domain identifier; also the key of the single-instance lock.
inline constexpr std::string_view application_id = "com.orvanelauncher.desktop";

} // namespace orvane::launcher
