// Where deleted instances and servers go: each into a folder of its own under the data folder's backups/, never
// merged with an earlier one, on whichever disk the player put backups/. A kill at any moment leaves the thing
// listed and whole, or unlisted with one whole copy under backups/: what a kill leaves carries a name that says
// so, and the next start settles it.
//
// The names of a move on its way, XXXXXX being six random letters or digits:
//   <parent>/.<name>.deleting-XXXXXX   the source, set aside beside its own name (a link is set aside as a link);
//   <parent>/.<name>.removing-XXXXXX   the same, once its whole copy has its backup name;
//   <backups>/.<wanted>.copying-XXXXXX a copy to another disk, until it is whole and flushed.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::core {

// Called at each step of a move, on the moving thread; each may be empty, and the launcher leaves all empty.
// Tests end the process at one of them to show what a kill there leaves.
struct BackupMoveSeams {
    std::function<void()> parked; // The source carries its `.deleting` name.
    std::function<void()> file_copied; // One more file of a copy is written and flushed.
    std::function<void()> named; // The backup carries its final name.
    std::function<void()> marked; // The source carries its `.removing` name.
    std::function<void()> committed; // The unlisting succeeded.
    std::function<void()> entry_removed; // One more entry of the set-aside source is gone.
};

// Takes the thing off the list (its database row): the move's point of no return. Called once, at most.
using Unlist = std::function<Status()>;

// Moves `source`, a folder or a link to one, into backups and calls `unlist`; returns where the backup is: `wanted`
// (a path under the data folder's backups), or "-2", "-3", ... appended when that name is taken.
//
// The source is first set aside under its `.deleting` name. When it and the folder of `wanted` lie on one mount,
// `unlist` is called and the source is renamed to its backup name. Otherwise the source is copied under a
// `.copying` name, every file and folder flushed, renamed to its backup name, the source takes its `.removing`
// name, `unlist` is called, and the source is removed. A link is never copied or removed through: its backup is a
// new link to where it leads (to a copy of what it leads to where the backup disk refuses links) and only the link
// itself is removed.
//
// Before `unlist` succeeds, any failure, `unlist`'s own included, gives the source its name back and takes away
// the copy it made: the error is the step's (a full disk: Io "No space left on device"). After it, a source that
// cannot be removed is left for the next start (logged), and a rename that fails returns Io naming the set-aside
// source, which the next start moves. PathTraversal when `wanted` lies outside the data folder; Io naming the
// folder above it that cannot be made (a file in its way). Blocks on the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> move_to_backup_folder(DataLayout const& layout,
                                                                  std::filesystem::path const& source,
                                                                  std::filesystem::path const& wanted,
                                                                  Unlist const& unlist,
                                                                  BackupMoveSeams const& seams = {});

// Where one kind of thing is moved from and to, and what the database says of it.
struct BackupMoveFolders {
    std::filesystem::path parent; // Where the things live (instances/, servers/).
    std::filesystem::path backups; // Where their backups go (backups/instances, backups/servers).
    // Whether a row still lists the thing whose folder is this path.
    std::function<Result<bool>(std::filesystem::path const& folder)> is_listed;
    // The backup path wanted for the unlisted thing whose folder had this name.
    std::function<std::filesystem::path(std::string_view folder_name)> backup_for;
};

// Settles what killed moves left in `folders`: a set-aside source whose thing is still listed gets its name back
// (when nothing took it meanwhile); an unlisted one that was not copied yet is moved on into backups, one whose
// copy was done is removed; every `.copying` leftover is removed. Links are never followed. Call it only while no
// other process uses the data folder. Failures are logged and skip that entry. Blocks on the file system.
void finish_backup_moves(DataLayout const& layout, BackupMoveFolders const& folders);

// Whether `file_name` is a source set aside by a move (`.<name>.deleting-XXXXXX`, `.<name>.removing-XXXXXX`):
// clean-ups of a folder must leave those to finish_backup_moves. Pure; any thread.
[[nodiscard]] bool is_set_aside_for_backup(std::string_view file_name);

} // namespace orvane::core
