// A dedicated server's `server.properties` as the launcher sees it: the defaults of a new server, the key table
// with its bounds, blocking issues and warnings, the world folder name rules, and saving edits without losing the
// comments, unknown keys and order of the file.
#pragma once

#include <orvane/core/properties.hpp>
#include <orvane/core/property_issue.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::servers {

// One key and value as they cross to and from the front end.
struct PropertyEntry {
    std::string key;
    std::string value;
    friend bool operator==(PropertyEntry const&, PropertyEntry const&) = default;
};

inline constexpr std::string_view properties_file_name = "server.properties";
inline constexpr std::uint32_t default_max_players = 20;

// Appends each default key (motd, server-port, max-players, view-distance, simulation-distance, online-mode,
// enable-command-block, spawn-protection) that `file` lacks, in that order; present keys keep their values. The
// motd names the server. Pure.
[[nodiscard]] core::PropertiesFile default_server_properties(core::PropertiesFile file, std::string_view server_name,
                                                             std::uint16_t port, std::uint32_t max_players);

// The file in `server_dir`, or the default set for `server_name` and `port` when it is not a regular file (nothing
// is written then). Io with the path. Blocks on the file system.
[[nodiscard]] Result<core::PropertiesFile> read_server_properties(std::filesystem::path const& server_dir,
                                                                  std::string_view server_name, std::uint16_t port);

// The issues of the present keys, in key-table order, then the warnings. Never fails. Pure.
[[nodiscard]] std::vector<core::PropertyIssue> validate_server_properties(core::PropertiesFile const& file);

// Nothing when the trimmed `name` may name a world folder, else the message of the first rule it breaks. Pure.
[[nodiscard]] std::optional<std::string> validate_world_folder_name(std::string_view name);

// The first entry of `key` gets `value` in place; with none, a new entry is appended. Later duplicates stay.
void set_property(core::PropertiesFile& file, std::string_view key, std::string_view value);

// Merges `edits` (keys and values trimmed, blank keys skipped) into the stored file (an absent file starts empty,
// not from the defaults), validates, and writes only when no issue is an error. The issues, or Io. Blocks on the
// file system.
[[nodiscard]] Result<std::vector<core::PropertyIssue>> save_server_properties(std::filesystem::path const& server_dir,
                                                                              std::vector<PropertyEntry> const& edits);

// Renders `file` to `<file>.tmp` and renames it over `file`. Io with the path that failed. Blocks on the file
// system.
[[nodiscard]] Status write_properties_file(std::filesystem::path const& file, core::PropertiesFile const& properties);

// False only when the file says something other than exactly "true" for online-mode; an unreadable file counts as
// online. Blocks on the file system.
[[nodiscard]] bool server_online_mode(std::filesystem::path const& server_dir);

// One entry per entry line, in file order; each with the first value of its key. Pure.
[[nodiscard]] std::vector<PropertyEntry> listed_entries(core::PropertiesFile const& file);

// The value of `key` (trimmed) as an unsigned 16-bit number: an optional "+", digits, at most 65535. Pure.
[[nodiscard]] std::optional<std::uint16_t> property_u16(core::PropertiesFile const& file, std::string_view key);

} // namespace orvane::servers
