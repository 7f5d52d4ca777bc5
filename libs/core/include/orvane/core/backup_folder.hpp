// Where deleted instances and servers go: each into a folder of its own under the data folder's backups/, never
// merged with an earlier one, on whichever disk the player put backups/.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Creates and returns an empty folder at `wanted`, a path under the data folder's backups; when that name is taken
// (two deletions in one second), "-2", "-3", ... is appended until one is free. Creating the folder is what
// reserves the name, so two deletions at once get two folders. The folders above it are made as
// create_own_folders makes them, following a link the player placed. PathTraversal when `wanted` lies outside the
// data folder; Io naming the folder above that cannot be made (a file in its way) or the candidate that cannot be
// created. Blocks on the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> reserve_backup_folder(DataLayout const& layout,
                                                                  std::filesystem::path const& wanted);

// Moves the folder `source` into a folder reserved by reserve_backup_folder and returns that folder. The move is
// move_folder's, so it crosses file systems; when it fails, the reserved folder and any partial copy are gone and
// the source is whole. Errors of both. Blocks on the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> move_to_backup_folder(DataLayout const& layout,
                                                                  std::filesystem::path const& source,
                                                                  std::filesystem::path const& wanted);

} // namespace orvane::core
