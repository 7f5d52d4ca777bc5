// What a delete answers when its move into the backups fails or is refused. The page words these codes from its
// message tables; the sentence names the player's thing and the backup folder, never a name the move gives its
// work under way but the one its files wait under once it is unlisted, and a full disk says how much the thing
// needs and how much is free.
#pragma once

#include "bridge/command_error.hpp"

#include <orvane/core/disk_space.hpp>
#include <orvane/core/error.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::launcher {

struct BackupMoveSubject {
    std::string name; // The player's name for it.
    std::filesystem::path folder; // Its folder, or the link to it the player placed.
    std::filesystem::path backups; // Where its backup was going: backups/instances or backups/servers.
    std::filesystem::path move_records; // Where the move records itself: the data folder's db/moves.
    // The thing is off the list already: the move failed after its point of no return.
    bool unlisted = false;
};

// `path` as the player knows it. Only the names this move gave its work under way are put back: the thing's own
// folder set aside beside itself (`.<name>.deleting-XXXXXX`, `.<name>.removing-XXXXXX`) becomes the folder, a copy
// right in the backup folder (`.<wanted>.copying-XXXXXX`) the backup's name, and anything in the move's records
// the data folder's db folder. Every other name is the player's and stays as it is. Pure; any thread.
[[nodiscard]] std::filesystem::path path_shown_to_player(std::filesystem::path const& path,
                                                         BackupMoveSubject const& subject);

// Each answer carries the values name and backupFolder, a message in English, and the Io text with
// path_shown_to_player as the detail:
//   "delete_unfinished" for any Io failure once the thing is unlisted, with waitingFolder, where its files wait (the
//     failure's path as it is: the move names the set-aside folder then), and the Io text as it is as the detail;
//   "backup_disk_full" when the disk of the backup folder is full, with neededBytes and freeBytes (the blocks the
//     thing's files and folders take on that disk, and what `probe` finds free there) or, when that disk runs out
//     of entries before bytes, neededFiles and freeFiles; neither pair when they cannot be measured, nor where the
//     failure lies outside the move's copy (the move renames there, and the thing's files take no room);
//   "backup_quota_exceeded" when the player's disk quota there is used up (no figures: the disk's free space is
//     not what the quota leaves);
//   "backup_source_changed" when another program wrote in the thing while it was copied;
//   "backup_disk_loses_files" when a disk loses what a renamed folder holds, with diskFolder, the folder on it;
//   "backup_disk_holds_no_links" when the backup disk holds no links, with link (the link as the thing's folder
//     names it) and linkTarget;
//   "backup_source_not_removable" when the thing holds what the player may not remove (another user's, or marked
//     immutable or append-only), which would stay after its copy across disks, with entry (as the thing's folder
//     names it);
//   "backup_source_holds_mount" when another file system is mounted inside the thing (a shared folder bind-mounted
//     into it, another disk), which a delete neither carries nor empties, with mountPoint (as the thing's folder
//     names it);
//   "backup_source_is_mount_point" when the thing's folder is itself a mount point (a disk or a folder mounted
//     there), which no rename moves;
//   "mount_table_unreadable" as command_error_from_core gives it when what is mounted inside cannot be told;
//   "backup_failed" for any other Io failure.
// Any other kind as command_error_from_core gives it. Blocks on the file system to measure a full disk and to read
// a link; any thread.
[[nodiscard]] CommandError backup_move_failure(core::CoreError const& error, BackupMoveSubject const& subject,
                                               core::DiskRoomProbe const& probe = core::disk_room);

} // namespace orvane::launcher
