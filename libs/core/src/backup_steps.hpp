// The steps of a move into backups, shared by the move itself and by the start that finishes a killed one.
#pragma once

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::core {

inline constexpr std::string_view backups_log_target = "orvane::backups";

inline void call_seam(std::function<void()> const& seam)
{
    if (seam)
        seam();
}

// `source` renamed to a fresh `.deleting` name beside it, which is returned. Errors of rename_no_replace.
[[nodiscard]] Result<std::filesystem::path> set_aside(std::filesystem::path const& source);

// Renames the set-aside entry back to `source`. A failure is logged: the next start gives the name back.
void give_name_back(std::filesystem::path const& set_aside, std::filesystem::path const& source);

// Whether a rename can carry an entry of `from_folder` into `to_folder`: both lie on one mount.
[[nodiscard]] bool on_one_mount(std::filesystem::path const& from_folder, std::filesystem::path const& to_folder);

// A whole, flushed copy of a set-aside entry under its backup name, and the entry under its `.removing` name.
struct CopiedEntry {
    std::filesystem::path backup;
    std::filesystem::path removing;
};

// Copies the `.deleting` entry `set_aside` under a `.copying` name beside `wanted`, flushes every file and
// folder, renames the copy to `wanted` (or "-2", "-3", ... when taken) and flushes that folder, then gives the
// entry its `.removing` name. A link gets a new link to where it leads as its copy, or a copy of what it leads to
// where the backup disk refuses links. On a failure nothing of the copy is left and the entry keeps its
// `.deleting` name: the error of the copy (Io "No space left on device"), of a rename, or of a flush.
[[nodiscard]] Result<CopiedEntry> copy_and_mark(std::filesystem::path const& set_aside,
                                                std::filesystem::path const& wanted, BackupMoveSeams const& seams);

// Takes a copy made under backups away again, never through a link. A failure is logged: what stays carries a
// `.copying` name, which the next start removes, or stands as one more whole backup.
void discard_copy(std::filesystem::path const& copy);

// Removes a `.removing` entry, never through a link. A failure is logged: the next start removes what is left.
void remove_set_aside(std::filesystem::path const& removing, BackupMoveSeams const& seams);

// Moves the `.deleting` entry of a thing no longer listed into backups: renamed to `wanted` (or "-2", ...), or,
// for a link or where the rename cannot cross, copy_and_mark and remove_set_aside. Returns the backup. Errors of
// those steps; the entry then stays for the next start.
[[nodiscard]] Result<std::filesystem::path> move_unlisted(std::filesystem::path const& set_aside,
                                                          std::filesystem::path const& wanted,
                                                          BackupMoveSeams const& seams);

} // namespace orvane::core
