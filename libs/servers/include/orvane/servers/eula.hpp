// The game vendor's end-user licence agreement as a server folder's `eula.txt` records it: a server starts only
// once the player has accepted it through the launcher.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::servers {

// Where the vendor publishes the agreement; written into the file and shown beside the choice.
inline constexpr std::string_view eula_url = "https://aka.ms/MinecraftEULA";

// Whether any setting line of the folder's eula.txt says eula=true (key and value trimmed, any ASCII case).
// Missing, unreadable or non-UTF-8 files answer false. Blocks on the file system.
[[nodiscard]] bool read_eula(std::filesystem::path const& server_dir);

// Replaces eula.txt (through eula.txt.tmp) with the launcher's four lines, the last "eula=true" or "eula=false".
// Io with the path that failed. Blocks on the file system.
[[nodiscard]] Status write_eula(std::filesystem::path const& server_dir, bool accepted);

} // namespace orvane::servers
