// Copying a folder tree, as duplicating an instance or a move to another disk does.
#pragma once

#include <orvane/core/file_io.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>

#include <filesystem>
#include <functional>
#include <vector>

namespace orvane::core {

struct FolderCopyOptions {
    // Yes: each file is forced to disk once written, and each folder, the target's own included, once everything
    // in it is, before the copy returns; a copy that must outlive its source through a power cut needs it.
    FlushToDisk flush = FlushToDisk::No;
    // Called after each file is copied (and flushed); may be empty.
    std::function<void()> file_copied;
};

// Creates `target` with its parents and copies `source` into it with walk_folder's rules (links only inside the tree,
// each folder once, special files skipped, another file system mounted inside refused before anything is copied):
// folders are made, files are copied with their permissions, replacing a file of the same name; a link is copied as
// what it points to. Each entry is reached through its folder's descriptor, so a tree deeper than a path may name is
// copied whole. Stops at the first failure and keeps what was copied. Io naming `target` when it cannot be
// created, the source folder that cannot be listed, or the target file or folder that cannot be written or flushed,
// with the cause ("No space left on device"); InvalidInput when `target` lies inside `source` (the copy would walk into
// itself). Blocks on the file system; any thread.
[[nodiscard]] Status copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& target,
                                        FolderCopyOptions const& options = {});

// Copies the folder `source` into `target` (made with its parents when missing) as it is, as a rename would carry it: a
// link as a link with the same target, wherever it leads, and every folder and file with its mode and times, `target`
// itself with those of `source` (a disk that keeps none shows its own, which stands), a sparse file with its holes
// (only its data is read and written). Both trees are read and written only through their folders' descriptors and no
// link met in either is followed, so a folder another program swaps for a link in the source or in the copy meanwhile
// never leads the copy elsewhere; what `target` already holds at a name is never entered nor replaced. The copy stays
// on the mount `source` lies on: at a folder inside on another mount it stops with Io naming it,
// WalkErrc::OtherFileSystem, read from the kernel's table before anything is copied (refuse_mounts_below). A FIFO, a socket or a device is not copied; each is logged at warn. Returns what was
// copied, as it was read (a file's size is the bytes read), for check_tree_holds. Stops at the first failure and keeps
// what was copied: Io naming the source entry that cannot be read (`source` a link included), with
// BackupMoveErrc::SourceChanged when it was gone or something else by the time it was opened; Io naming the link in the
// source with BackupMoveErrc::DiskHoldsNoLinks when the disk of `target` refuses links; Io naming the target entry that
// cannot be written or flushed, with the cause ("No space left on device"). Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<TreeEntry>> copy_tree_as_it_is(std::filesystem::path const& source,
                                                                std::filesystem::path const& target,
                                                                FolderCopyOptions const& options = {});

} // namespace orvane::core
