// What a delete answers when its move into the backups fails or is refused. The page words these codes from its
// message tables; the sentence names the player's thing and the backup folder, never a name the move gives its
// work under way, and a full disk says how much the thing needs and how much is free.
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
};

// `text` with each name a move or a write gives its work under way (`.<name>.copying-XXXXXX`,
// `.<name>.deleting-XXXXXX`, `.<name>.removing-XXXXXX`, `<name>.XXXXXX.tmp`) put back to the name it stands for:
// the backup folder's or the thing's own. Pure; any thread.
[[nodiscard]] std::string without_move_names(std::string_view text);

// An Io failure of the move: "backup_disk_full" when the disk was full, with values name, backupFolder and, when
// they could be measured, neededBytes (the files under `subject.folder`, links followed) and freeBytes (what
// `probe` finds free where the backups go); otherwise "backup_failed" with name and backupFolder. Any other kind
// as command_error_from_core gives it. The technical text is the detail (the message for other kinds), both
// without_move_names. Blocks on the file system to measure a full disk; any thread.
[[nodiscard]] CommandError backup_move_failure(core::CoreError const& error, BackupMoveSubject const& subject,
                                               core::FreeSpaceProbe const& probe = core::free_space);

// "delete_under_way", with the thing's id as its value: a second delete while the first still runs.
[[nodiscard]] CommandError delete_under_way(std::string_view what, std::string_view id);

} // namespace orvane::launcher
