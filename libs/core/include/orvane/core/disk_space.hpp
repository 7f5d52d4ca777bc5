// Whether a folder's file system can take what is about to be written, asked before a large write starts rather
// than found out halfway through it.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace orvane::core {

// What the file system holding a folder has room for, for this user.
struct DiskRoom {
    std::uint64_t free_bytes = 0;
    std::uint64_t block_bytes = 0; // The unit it hands space out in: a file of one byte takes a whole block.
    // How many more files, folders and links it can make; nothing where it keeps no count (it reports none).
    std::optional<std::uint64_t> free_entries;
};

// The room on the file system that holds `folder`. Io with the folder when it cannot be asked. Blocks on the file
// system.
[[nodiscard]] Result<DiskRoom> disk_room(std::filesystem::path const& folder);

// Whether a rename can carry an entry of `from_folder` into `to_folder`: both lie on one mount. Unknown counts as
// apart. Blocks on the file system.
[[nodiscard]] bool on_one_mount(std::filesystem::path const& from_folder, std::filesystem::path const& to_folder);

// What disk_room asks; tests give fixed figures in place of the file system's.
using DiskRoomProbe = std::function<Result<DiskRoom>(std::filesystem::path const& folder)>;

// What a copy of a tree takes on a disk.
struct TreeRoom {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0; // Its files, folders and links.
};

// The room a copy of the folder `root` takes on a disk that hands space out in `block_bytes`: what each file's data
// takes on its disk (a sparse file's holes take none, as the copy keeps them) rounded up to whole blocks, a block
// for each folder (the root included), and an entry for each file, folder and link. What no copy carries (a FIFO, a
// socket, a device) is left out. Errors of list_tree, which holds a bounded number of folders open: a folder the
// launcher may not read is Io "Permission denied" naming it. Blocks on the file system.
[[nodiscard]] Result<TreeRoom> room_for_tree(std::filesystem::path const& root, std::uint64_t block_bytes);

// The bytes free for this user on the file system that holds `folder`. Io with the folder when it cannot be asked.
// Blocks on the file system.
[[nodiscard]] Result<std::uint64_t> free_space(std::filesystem::path const& folder);

// What require_free_space asks; tests give a fixed figure in place of the file system's.
using FreeSpaceProbe = std::function<Result<std::uint64_t>(std::filesystem::path const& folder)>;

// Nothing when the file system holding `folder` has at least `needed` bytes free for this user; otherwise Other
// "not enough free space in {folder}: {needed} MB needed, {free} MB free" (whole MB rounded up, and down). Io
// with the folder when it cannot be asked. Blocks on the file system.
[[nodiscard]] Status require_free_space(std::filesystem::path const& folder, std::uint64_t needed,
                                        FreeSpaceProbe const& probe = free_space);

} // namespace orvane::core
