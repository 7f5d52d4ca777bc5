// A zip of one server's world (the level-name folder, then its _nether and _the_end folders when present) and its
// settings and player files. The world is the server's own output, so the walk never follows a link out of it and
// stops at fixed file-count and size limits.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/archive_summary.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::servers {

struct BackupLimits {
    std::uint64_t max_files = 200'000;
    std::uint64_t max_file_bytes = 8'589'934'592ULL; // 8 GiB; exactly this much is accepted.
    std::uint64_t max_total_bytes = 34'359'738'368ULL; // 32 GiB over the whole archive.
};

// UTC as "%Y%m%d-%H%M%S-%3f" (nineteen characters). Pure.
[[nodiscard]] std::string backup_stamp(std::chrono::system_clock::time_point now);

// "{stamp}-{name}.zip": the world name cut to 48 characters, each one other than an ASCII letter, digit or "-"
// turned into "_", "_" stripped from both ends, "world" when nothing is left. Pure.
[[nodiscard]] std::string backup_file_name(std::string_view world_name, std::string_view stamp);

// The kind of `path` without following a link; nothing when it does not exist. InvalidInput "backup cannot follow
// the linked path {path}" for a link; Io with the path for other failures.
[[nodiscard]] Result<std::optional<std::filesystem::file_status>> inspect_backup_path(std::filesystem::path const& path);

// Writes the archive into `dest_dir`, a folder of the data folder's (made by create_own_folders, so a link the
// player placed at `backups` or below is followed), as "<file name>.zip.part", renamed to ".zip" once complete; a
// failure removes that file unless another writer holds it. Every entry is listed (and counted) before the first
// is packed. Entries: the world folders depth first (a folder's files in listing order, then its sub-folders, the
// last found first), "session.lock" at the top of a world folder left out, then server.properties,
// whitelist.json, ops.json, banned-ips.json and banned-players.json when present; all deflated at 1980-01-01.
// InvalidInput for a bad `level_name`, a link anywhere in what is packed, a world folder without files, a file too
// large, too many files, or the total past the limit; NotFound for a missing server or world folder;
// PathTraversal for a `dest_dir` outside the data folder; Other when another writer holds the archive; errors of
// core::refuse_mounts_below when a file system is mounted inside the server's folder (the folder itself may be one);
// Io with the path. The summary's path is the finished archive's. Blocks on the file system; run it on the blocking pool.
[[nodiscard]] Result<minecraft::ArchiveSummary> backup_world(std::filesystem::path const& server_dir,
                                                             std::string_view level_name,
                                                             core::DataLayout const& layout,
                                                             std::filesystem::path const& dest_dir,
                                                             std::string_view stamp, BackupLimits const& limits = {});

} // namespace orvane::servers
