// The steps of a move into backups, shared by the move itself and by the start that finishes a killed one. Every
// name a step acts on comes from the move's record (move_record.hpp).
#pragma once

#include "move_record.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace orvane::core {

inline constexpr std::string_view backups_log_target = "orvane::backups";

inline void call_seam(std::function<void()> const& seam)
{
    if (seam)
        seam();
}

// Renames `from`, an entry of the move, back to `source`; false (logged) when that failed: the next start gives it.
bool give_name_back(std::filesystem::path const& from, std::filesystem::path const& source);

// Whether the tree at `folder` still holds every entry of `listed`, as a rename must carry it on a disk seen to
// keep what a renamed folder holds (a folder the launcher may not read as the same folder, by device and inode): Io
// naming `folder` with SourceChanged when not (another program took an entry away or put another kind there);
// errors of list_tree.
[[nodiscard]] Status check_carried(std::filesystem::path const& folder, std::vector<TreeEntry> const& listed);

// Tries a rename on the backups' disk first (ensure_renames_keep_files at ProbeSite::Backups), then copies the
// set-aside source (`paths.deleting`) to `paths.copying`, whose identity goes into `record` before
// anything goes into it, flushes every file and folder, renames the copy to its backup name (`paths.wanted`, or
// "-2", "-3", ... when taken) and flushes that folder, checks that the backup under that name holds every entry
// copied and that nothing was written into the source since it was listed for the copy, then gives the source its
// `.removing` name, flushed, and there looks at it once more: still unchanged, no file of it held open for writing
// by a program this user may look into. A link gets a new link to where it leads as its copy, or a copy of what it leads to
// where the backup disk refuses links. On a failure nothing this move made is left and the source keeps its
// `.deleting` name: the error of the copy (Io "No space left on device"), of a rename, of a flush, or of a check
// (Io naming the backup with BackupNotAsWritten, or the set-aside source with SourceChanged, its `.deleting` name).
[[nodiscard]] Result<MadeEntry> copy_and_mark(HeldMoveRecord& record, MovePaths const& paths,
                                              BackupMoveSeams const& seams);

// Whether the entry this move made still stands at its name, by its identity; what another program put there
// since is left, and logged.
[[nodiscard]] bool stands_as_made(MadeEntry const& made);

// The entry this move made (its copy, then its backup) still standing at its name as the move made it: another
// program may take it away or put another entry there after any check. Io naming it with BackupNotAsWritten when not.
[[nodiscard]] Status check_stands_as_made(MadeEntry const& made);

// Takes a copy this move made under backups away again, never through a link, unless something else stands at its
// name by now. A failure is logged: the record keeps it for the next start.
void discard_copy(MadeEntry const& copy);

// discard_copy for a copy that has its backup name already: it gets its `.copying` name back first, where the
// move's record knows it, so a removal cut short leaves it to the next start rather than a backup that is not whole
// under a backup's name. Where that rename fails, it is removed where it stands (logged).
void discard_backup(MadeEntry const& backup, std::filesystem::path const& copying);

// Removes the `.removing` source, never through a link. A failure is logged and returned (Io naming the entry that
// could not go, as remove_tree names it): the next start removes what is left.
Status remove_set_aside(std::filesystem::path const& removing, BackupMoveSeams const& seams);

// Moves the `.deleting` source of a thing no longer listed into backups: renamed to its backup name where the disk
// keeps what a renamed folder holds (ensure_renames_keep_files), and the backup then checked to hold every entry the
// source held (what it lacks is logged as another program's change: the move is done); or, for a link or where the
// rename cannot cross, copy_and_mark and remove_set_aside. Returns the backup. Errors of those steps; the source then
// stays for the next start.
[[nodiscard]] Result<std::filesystem::path> move_unlisted(HeldMoveRecord& record, MovePaths const& paths,
                                                          BackupMoveSeams const& seams);

// Whether a link stands at `path`.
[[nodiscard]] bool is_link(std::filesystem::path const& path);

// Whether something stands at `path`, a link as itself.
[[nodiscard]] bool exists_as_name(std::filesystem::path const& path);

// Whether none of the names of a move is left, its copy and the folder it tries a rename on counted only while
// their recorded identity stands at their names: its record may go.
[[nodiscard]] bool nothing_left(MoveRecord const& record, MovePaths const& paths);

} // namespace orvane::core
