// Copying a folder tree, as duplicating an instance does, and moving one, across file systems too.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Creates `target` with its parents and copies `source` into it with walk_folder's rules (links only inside the
// tree, each folder once, special files skipped): folders are made, files are copied with their permissions,
// replacing a file of the same name; a link is copied as what it points to. Stops at the first failure and keeps
// what was copied. Io naming `target` when it cannot be created, the source folder that cannot be listed, or the
// target file that cannot be written, with the cause ("No space left on device"); InvalidInput when `target` lies
// inside `source` (the copy would walk into itself). Blocks on the file system; any thread.
[[nodiscard]] Status copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& target);

// Moves the folder `source` to `target`, which is absent or an empty folder (a reserved name): a rename, or, where
// the two lie on different file systems (a folder the player linked to another disk), copy_dir_recursive and then
// the source's removal. A failed copy removes what it wrote, `target` included, and returns the copy's failure; the
// source is then untouched. Io naming the source when the rename fails otherwise, or when it cannot be removed
// after a whole copy (the copy then stays). Neither the copy nor a removal follows a link out of its tree. Blocks on
// the file system; any thread.
[[nodiscard]] Status move_folder(std::filesystem::path const& source, std::filesystem::path const& target);

} // namespace orvane::core
