// Where a deleted instance's files go: a folder of their own under backups/instances, never merged with an
// earlier backup.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <filesystem>
#include <string_view>

namespace orvane::minecraft {

// Creates and returns an empty folder backups/instances/<sanitize_folder_name(name)>-<YYYYMMDDTHHMMSS of `now`,
// UTC>; when that name is taken (two deletions in one second), "-2", "-3", ... is appended until one is free.
// Creating the folder is what reserves the name, so two deletions at once get two folders. Io naming the backups
// folder when backups/instances cannot be made, or the candidate that cannot be created. Blocks on the file system.
[[nodiscard]] Result<std::filesystem::path> reserve_backup_folder(core::DataLayout const& layout,
                                                                  std::string_view instance_name,
                                                                  std::chrono::system_clock::time_point now);

// Moves `source` to `target` (absent, or an empty folder such as a reserved backup folder): a rename, or when the
// rename fails (another file system) copy_dir_recursive and then removal of the source. Links are never followed
// out of the tree by the copy nor by the removal. A copy failure is returned as it is and the source stays; Io
// naming the source when it cannot be removed after a complete copy. Blocks on the file system; any thread.
[[nodiscard]] Status move_instance_dir(std::filesystem::path const& source, std::filesystem::path const& target);

} // namespace orvane::minecraft
