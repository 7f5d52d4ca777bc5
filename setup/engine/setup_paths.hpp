// Where the setup puts things: the standard folders, the fixed names inside an installation and the display
// form of a path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::setup {

inline constexpr std::string_view product_name = "Orvane Launcher";
inline constexpr std::string_view launcher_file_name = "orvane-launcher";
inline constexpr std::string_view uninstaller_file_name = "uninstall";
inline constexpr std::string_view manifest_file_name = "install.json";
inline constexpr std::string_view shortcut_file_name = "Orvane Launcher.desktop";

[[nodiscard]] std::string_view setup_version();

// LOCALAPPDATA when set, else XDG_DATA_HOME, else HOME/.local/share, else ".": the same rule as the launcher
// and the games, so the setup finds the data folder they use.
[[nodiscard]] std::filesystem::path local_app_data_dir();
[[nodiscard]] std::filesystem::path default_install_dir();
// The launcher's own data; the setup only reports it and never touches it.
[[nodiscard]] std::filesystem::path user_data_dir();

// The path as the user sees it and as the uninstall entry stores it: the native form, unchanged.
[[nodiscard]] std::string display_path(std::filesystem::path const& path);

} // namespace orvane::setup
