#include <orvane/core/disk_space.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/tree_listing.hpp>

#include "folder_descriptors.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orvane::core {

namespace {

constexpr std::uint64_t megabyte = 1'000'000;

// `bytes` as whole blocks of `block_bytes`; as they are when the size of a block is not known.
std::uint64_t rounded_to_blocks(std::uint64_t bytes, std::uint64_t block_bytes)
{
    return block_bytes == 0 ? bytes : (bytes + block_bytes - 1) / block_bytes * block_bytes;
}

} // namespace

bool on_one_mount(std::filesystem::path const& from_folder, std::filesystem::path const& to_folder)
{
    // Unknown counts as apart: the copy works wherever the rename would. One device can show at two mounts (a bind
    // mount), and a rename between them fails: the mount tells them apart where the kernel reports it.
    auto const from = mount_of(AT_FDCWD, from_folder.c_str(), 0);
    auto const to = mount_of(AT_FDCWD, to_folder.c_str(), 0);
    return from && to && from->same_as(*to);
}

Result<DiskRoom> disk_room(std::filesystem::path const& folder)
{
    struct statvfs info { };
    if (::statvfs(folder.c_str(), &info) != 0)
        return fail(CoreError::io(folder, std::error_code(errno, std::generic_category())));
    // Some systems leave the fragment size 0 and hand space out in whole blocks.
    auto const block = static_cast<std::uint64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
    auto const blocks = static_cast<std::uint64_t>(info.f_bavail);
    DiskRoom room;
    room.block_bytes = block;
    room.free_bytes = block != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / block
        ? std::numeric_limits<std::uint64_t>::max()
        : blocks * block;
    // A file system with no count of files (btrfs, FAT) reports a total of 0.
    if (info.f_files != 0)
        room.free_entries = static_cast<std::uint64_t>(info.f_favail);
    return room;
}

Result<std::uint64_t> free_space(std::filesystem::path const& folder)
{
    return disk_room(folder).map([](DiskRoom const& room) { return room.free_bytes; });
}

Result<TreeRoom> room_for_tree(std::filesystem::path const& root, std::uint64_t block_bytes)
{
    auto const entries = ORVANE_TRY(list_tree(root));
    TreeRoom room { .bytes = rounded_to_blocks(1, block_bytes), .entries = 1 };
    for (auto const& entry : entries) {
        switch (entry.kind) {
        case TreeEntryKind::Folder:
            room.bytes += rounded_to_blocks(1, block_bytes);
            break;
        case TreeEntryKind::File:
            // Its blocks, not its size: a copy keeps a sparse file's holes.
            room.bytes += rounded_to_blocks(entry.allocated_bytes, block_bytes);
            break;
        case TreeEntryKind::Link:
            break;
        case TreeEntryKind::Special:
            continue;
        }
        ++room.entries;
    }
    return room;
}

Status require_free_space(std::filesystem::path const& folder, std::uint64_t needed, FreeSpaceProbe const& probe)
{
    auto const free = ORVANE_TRY(probe(folder));
    if (needed <= free)
        return {};
    return fail(CoreError::other(fmt::format("not enough free space in {}: {} MB needed, {} MB free", folder.string(),
                                             needed / megabyte + (needed % megabyte != 0 ? 1 : 0), free / megabyte)));
}

} // namespace orvane::core
