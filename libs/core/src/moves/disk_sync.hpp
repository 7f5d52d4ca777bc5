// Forcing what the launcher wrote onto the disk, for steps that must survive a power cut before the next one runs.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>

namespace orvane::core {

// Forces the file or folder `path` (a folder: the names in it) to disk; a link is never followed. Io with the
// path. Blocks on the file system; any thread.
[[nodiscard]] Status flush_to_disk(std::filesystem::path const& path);

// Forces the names in `folder`, one of the data folder's own folders, to disk: a link the player placed there is
// followed to the folder it leads to. Io with the path (not a folder: "Not a directory"). Blocks on the file
// system; any thread.
[[nodiscard]] Status flush_own_folder_to_disk(std::filesystem::path const& folder);

// Hears of each folder flushed by create_flushed_own_folders; may be empty.
using FolderFlushed = std::function<void(std::filesystem::path const& folder)>;

// create_own_folders, where each folder made is flushed in the folder above it before the next is made: a power
// cut cannot take back a folder that what is written below it relies on. Errors of both. Blocks on the file system.
[[nodiscard]] Status create_flushed_own_folders(DataLayout const& layout, std::filesystem::path const& folder,
                                                FolderFlushed const& flushed);

} // namespace orvane::core
