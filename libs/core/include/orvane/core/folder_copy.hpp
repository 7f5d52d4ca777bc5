// Copying a folder tree, as duplicating an instance and moving one across file systems do.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Creates `target` with its parents and copies `source` into it with walk_folder's rules (links only inside the
// tree, each folder once, special files skipped): folders are made, files are copied with their permissions,
// replacing a file of the same name; a link is copied as what it points to. Stops at the first failure and keeps
// what was copied. Io naming `target` when it cannot be created, the source folder that cannot be listed, or the
// target file that cannot be written; InvalidInput when `target` lies inside `source` (the copy would walk into
// itself). Blocks on the file system; any thread.
[[nodiscard]] Status copy_dir_recursive(std::filesystem::path const& source, std::filesystem::path const& target);

} // namespace orvane::core
