// Where a dedicated server lives on disk: its new folder with the first server.properties, the folder a deleted
// server is moved to, and the end of its console log.
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::servers {

inline constexpr std::uint32_t min_server_memory_mb = 1024;
inline constexpr std::size_t default_log_tail_lines = 200;
inline constexpr std::size_t max_log_tail_lines = 5000;

struct CreatedServerFolder {
    std::string id;
    std::filesystem::path dir;
};

// Checks the name (the display-name rules), the port (not 0) and the memory (at least 1024 MB), makes
// `servers_dir/<new id>` and writes the default server.properties into it. InvalidInput for a refused name ("the
// port cannot be 0", "a server needs at least 1024 MB"); AlreadyExists with the folder; Io. Blocks on the file system.
[[nodiscard]] Result<CreatedServerFolder> create_server_folder(std::string_view name,
                                                               std::filesystem::path const& servers_dir,
                                                               std::uint32_t memory_mb, std::uint16_t port);

// `backups_dir/servers/<UTC %Y%m%d-%H%M%S>-<id>`: where a deleted server's folder goes. Pure.
[[nodiscard]] std::filesystem::path deleted_server_destination(std::filesystem::path const& backups_dir,
                                                              std::string_view server_id,
                                                              std::chrono::system_clock::time_point now);

// The console log's last `lines` lines (200 when absent, 0 read as 1, at most 5000) joined by line feeds, through
// redact_secrets as the live console lines are; the empty text when logs/latest.log is not a file. Reads the file from its end, only as far back as those lines
// reach, so a long-running server's log costs what is shown. Io with the path, also for invalid UTF-8 in what is
// read. Blocks on the file system.
[[nodiscard]] Result<std::string> server_log_tail(std::filesystem::path const& server_dir,
                                                  std::optional<std::uint64_t> lines);

} // namespace orvane::servers
