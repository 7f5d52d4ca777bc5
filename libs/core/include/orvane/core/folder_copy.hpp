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

// Creates `target` with its parents and copies `source` into it with walk_folder's rules (links only inside the
// tree, each folder once, special files skipped): folders are made, files are copied with their permissions,
// replacing a file of the same name; a link is copied as what it points to. Stops at the first failure and keeps
// what was copied. Io naming `target` when it cannot be created, the source folder that cannot be listed, or the
// target file or folder that cannot be written or flushed, with the cause ("No space left on device");
// InvalidInput when `target` lies inside `source` (the copy would walk into itself). Blocks on the file system;
// any thread.
[[nodiscard]] Status copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& target,
                                        FolderCopyOptions const& options = {});

// Copies the folder `source` into `target` (made with its parents when missing) as it is, as a rename would
// carry it: every entry as list_tree reads it, never through a link, and a link as a link with the same target,
// wherever it leads. A FIFO, a socket or a device is not copied; each is logged at warn. Returns the listing the
// copy was made from, for check_tree_holds. Stops at the first failure and keeps what was copied: Io naming the
// source folder that cannot be read or the target entry that cannot be written or flushed, with the cause ("No
// space left on device"; "Operation not permitted" for a link on a disk that holds none). Blocks on the file
// system; any thread.
[[nodiscard]] Result<std::vector<TreeEntry>> copy_tree_as_it_is(std::filesystem::path const& source,
                                                                std::filesystem::path const& target,
                                                                FolderCopyOptions const& options = {});

} // namespace orvane::core
