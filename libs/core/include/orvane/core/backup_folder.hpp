// Where deleted instances and servers go: each into a folder of its own under the data folder's backups/, never
// merged with an earlier one, on whichever disk the player put backups/. A kill at any moment leaves the thing
// listed and whole, or unlisted with one whole copy under backups/, and the next start settles it.
//
// Each move records itself in the data folder's own move records (DataLayout::move_records_dir) before its first
// rename, and holds a lock on that record while it runs. The names it gives what it has under way carry the
// record's token, XXXXXX being six random letters or digits:
//   <parent>/.<name>.deleting-XXXXXX   the source, set aside beside its own name (a link is set aside as a link);
//   <parent>/.<name>.removing-XXXXXX   the same, once its whole copy has its backup name and was checked there;
//   <backups>/.<wanted>.copying-XXXXXX a copy to another disk, until it is whole and flushed;
//   <parent>/.<name>.probing-XXXXXX   a small folder of the move's own, where a rename is tried first;
//   <backups>/.<wanted>.probing-XXXXXX the same on the backups' disk.
// A start acts only on the names its own data folder recorded for a move no running process holds: a name that
// merely looks like one of these, or one another data folder sharing backups/ or instances/ made, is never touched.
// Records are read only from the records' folder itself, never through a link, and name only the data folder's own
// folders a move goes from or to; a copy or a folder a rename is tried on is removed only while it is the one the
// move made (its device and inode, in the record).
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <string_view>

namespace orvane::core {

// Called at each step of a move, on the moving thread; each may be empty, and the launcher leaves all empty.
// Tests end the process at one of them to show what a kill there leaves, or log the order of the steps.
struct BackupMoveSeams {
    std::function<void()> record_opened; // The record's file is made, not locked yet: a start now changes nothing.
    std::function<void()> recorded; // The move's record is on the disk; nothing is renamed yet.
    std::function<void()> parked; // The source carries its `.deleting` name.
    std::function<void()> file_copied; // One more file of a copy is written and flushed.
    std::function<void()> named; // The backup carries its final name, flushed, not yet checked.
    std::function<void()> marked; // The source carries its `.removing` name.
    std::function<void()> committed; // The unlisting succeeded.
    std::function<void()> entry_removed; // One more entry of the set-aside source is gone.
    // The names in this folder were flushed: the one above a folder the move made (under backups/, its records'
    // folder), or the one the source lies in, once the source carries its `.removing` name.
    std::function<void(std::filesystem::path const& folder)> folder_flushed;
};

// Takes the thing off the list (its database row): the move's point of no return. Called once, at most. Its change
// must be on the disk when it returns (a flushed commit): a source is removed after it.
using Unlist = std::function<Status()>;

// Moves `source`, a folder or a link to one right in the data folder's instances/ or servers/, into backups and calls
// `unlist`; returns where the backup is: `wanted` (a path right in backups/instances or backups/servers), or "-2",
// "-3", ... appended when that name is taken.
//
// The folders on the way to `wanted` that are missing are made, each flushed in the folder above it; the move is
// recorded. Before the first rename, what the steps after the unlisting need is checked, so that none fails for a
// reason known then: every disk the move renames a folder on (the source's, the backups') is seen to keep what a
// renamed folder holds (a rename is tried on a small folder of the move's own there first, once per disk and run:
// a FAT32 driver over FUSE answers a folder's rename with success and empties it), and where the source is renamed
// into backups, this user may change the source's folder (its "..") and the backups folder. A folder is listed
// and set aside under its `.deleting` name, where it must still hold every entry listed.
// When it and the folder of `wanted` lie on one mount, `unlist` is called, the source is renamed to its backup name
// and the backup is checked to hold every entry (what it lacks, another program took: logged, the move is done).
// Otherwise the source is copied under a `.copying` name as it is (a link in it as a link with the same target; a
// FIFO, socket or device is left out and logged), every file and folder flushed, renamed to its backup name, and
// the backup under that name is read again: it must hold every entry copied, of the same kind, size and link target
// (another program may take them), and the source must hold exactly what was copied, each entry of the same size
// and time of change (another program may write in it meanwhile). Only then does the source take its `.removing`
// name, flushed, where it is looked at once more: still as copied, and no file of it open for writing in a program
// this user may look into (what that program writes from then on would be in neither place). Then, while the
// backup still stands at its name as the move made it, `unlist` is called, and the source is removed. A link as
// the source is never copied or removed through: its backup is a new link to where it leads (a copy of what it
// leads to where the backup disk refuses links) and only the link itself is removed.
//
// A folder inside the source that the launcher may not read (no read or search permission) is carried by that rename
// unread and checked to be the same folder (device and inode); a copy refuses it before anything changes. A tree of
// any depth is listed, a few of its folders open at a time. Another file system mounted inside the source (a bind
// mount of a shared folder, another disk) refuses the move either way before anything changes, and nothing on it
// changes: Io with WalkErrc::OtherFileSystem naming the mount point under the source's own name, read from the
// kernel's table before the source is touched, so a dead one is never asked. A source that is itself a mount point (a
// folder bind-mounted there) cannot be renamed off its mount, nor emptied across disks without emptying its mount's
// source: Io with WalkErrc::FolderIsMountPoint naming it, before anything changes.
//
// Before `unlist` succeeds, any failure, `unlist`'s own and the checks' included, gives the source its name back
// and takes away the copy this move made (and only that): the error is the step's (a full disk: Io with ENOSPC,
// "No space left on device", a used-up quota: EDQUOT; a folder this user may not change: EACCES naming it; a link
// inside the tree on a disk that holds none: Io "Operation not permitted") or the check's, as Io with a
// BackupMoveErrc: RenameLosesFiles naming the folder whose disk lost the tried rename's file (nothing of the
// player's is renamed then, nothing of the attempt stays there); BackupNotAsWritten naming the backup;
// SourceChanged naming the set-aside source when another program changed it or holds a file of it open for
// writing. Across disks, a folder inside the source that the launcher may not read (no read or search permission)
// is refused before anything changes: Io "Permission denied" naming it under the source's own name. A copy
// discarded after its backup name was given gets its `.copying` name back first, so one whose removal stops keeps
// its record. After it, a source that cannot be removed is left for the next start (logged): across disks the
// answer is then Io with the cause naming the entry that could not go, under the `.removing` name (the backup is
// whole; the listing refuses, before anything changes, what this user may not remove: Io with NotRemovable naming
// it). A rename into backups that fails returns Io with its cause naming the set-aside source, where the files wait
// and which the next start moves. PathTraversal when `source` or `wanted` lies outside the data folder; InvalidInput when either
// lies in another of its folders; Io naming the folder above `wanted` that cannot be made (a file in its way), or
// the records' folder when it is a link. Blocks on the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> move_to_backup_folder(DataLayout const& layout,
                                                                  std::filesystem::path const& source,
                                                                  std::filesystem::path const& wanted,
                                                                  Unlist const& unlist,
                                                                  BackupMoveSeams const& seams = {});

// Where one kind of thing is moved from, and what the database says of it.
struct BackupMoveFolders {
    std::filesystem::path parent; // Where the things live: the data folder's instances/ or servers/.
    // Whether a row still lists the thing whose folder is the entry `name` right in `parent`. A row may spell its
    // folder otherwise (through a link to the data folder): compare what its folder is, as entry_name_in does.
    std::function<Result<bool>(std::string_view name)> is_listed;
};

// Settles the moves out of `folders.parent` that this data folder recorded and that no running process holds: a
// copy that never got its backup name, or a folder a rename was tried on, is removed while it is the one the move
// made (an empty folder there too); a set-aside source whose thing is still listed gets its name back (when nothing
// took it meanwhile); an unlisted one that was not copied yet is moved on into the backup the move recorded, one
// whose copy was done is removed. A record whose names are all gone goes with it, and the temporary file a record's
// rewrite cut short leaves beside it (`<token>.move.XXXXXX.tmp`) goes once no running move holds that record. Links
// are never followed but those the player placed at the data folder's own folders. A record's kind is told by its
// folder's place in the data folder, never by how a path is spelled. Another process may use the data folder
// meanwhile: its running moves are left alone. Failures are logged and leave that move for the next start. Blocks on
// the file system.
void finish_backup_moves(DataLayout const& layout, BackupMoveFolders const& folders);

// Whether `file_name` has the shape of a source set aside by a move (`.<name>.deleting-XXXXXX`,
// `.<name>.removing-XXXXXX`): clean-ups of a folder leave such names alone. Pure; any thread.
[[nodiscard]] bool is_set_aside_for_backup(std::string_view file_name);

} // namespace orvane::core
