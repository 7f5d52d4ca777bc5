// What a folder tree holds, read without following a single link, and the check that a tree the launcher wrote
// or renamed still holds it: a rename or a copy answers success on disks that lose files (a FAT driver that
// empties a renamed folder), and another program may take files away meanwhile.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::core {

// Special: a FIFO, a socket or a device, which no copy carries.
enum class TreeEntryKind : std::uint8_t { Folder, File, Link, Special };

struct TreeEntry {
    // From the listed root, its names joined by "/". Text, not a path taken apart: a listing holds one for each
    // entry, and a path's parts cost every entry of a tree thousands of levels deep as much again for each level.
    std::string relative;
    TreeEntryKind kind = TreeEntryKind::File;
    std::uint64_t size_bytes = 0; // A file's; 0 for the other kinds.
    std::string link_target; // A link's, as it was written; empty for the other kinds.
    std::uint32_t mode = 0; // The permission bits (07777).
    std::int64_t modified_ns = 0; // The time of the last change of its content, in nanoseconds since the epoch.
    // What a file's data takes on its disk (its blocks): a sparse file's holes take none. 0 for the other kinds.
    std::uint64_t allocated_bytes = 0;
    // What the entry is on its disk, which a rename keeps: a folder whose content could not be read is known by it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // A folder the launcher may not read or search (mode 000, no search permission): nothing it holds is listed.
    bool unread = false;
    // A folder another file system is mounted at (a bind mount of a shared folder, another disk): what it holds is
    // not the tree's, and nothing of it is listed.
    bool mount_point = false;

    // The same entry as a copy keeps it: where it lies on its disk and the blocks it takes there are not compared.
    friend bool operator==(TreeEntry const& one, TreeEntry const& other)
    {
        return one.relative == other.relative && one.kind == other.kind && one.size_bytes == other.size_bytes
            && one.link_target == other.link_target && one.mode == other.mode && one.modified_ns == other.modified_ns
            && one.unread == other.unread && one.mount_point == other.mount_point;
    }
};

// What a listing makes of a folder inside the tree that the launcher may not read or search: a copy cannot carry
// what it holds, while a rename carries it unread.
enum class UnreadFolders : bool { Refused, Listed };

// Whether a listing looks for what this user may not remove entry by entry: a source copied to another disk is
// removed so once its copy stands, and what cannot go would stay hidden from the player for good.
enum class RemovalCheck : bool { None, Refuse };

// Every entry under the folder `root` (not the root itself), a folder before what it holds. Each folder is opened
// through the descriptor of the folder above it and never through a link, so a folder swapped for a link while the tree
// is read is listed as a link; a bounded number of folders is held open at a time, so a tree of any depth is listed.
// The listing stays on the mount `root` lies on: a folder inside on another mount (its mount id, or its device where
// the kernel tells none) is an entry marked mount_point with nothing under it. A folder inside that the launcher may
// not read or search is, with `unread` Listed, an entry marked unread with nothing under it; with Refused, Io
// "Permission denied" naming it. Io naming the folder that cannot be opened or read otherwise (a link or a file at
// `root` included). With `removal` Refuse, Io with BackupMoveErrc::NotRemovable naming the first entry this user may
// not remove: one marked immutable or append-only, another user's in a sticky folder of another user's, or a folder of
// another user's this user may not change that holds anything (the folder is named). Blocks on the file system; any
// thread.
[[nodiscard]] Result<std::vector<TreeEntry>> list_tree(std::filesystem::path const& root,
                                                       UnreadFolders unread = UnreadFolders::Refused,
                                                       RemovalCheck removal = RemovalCheck::None);

// Whether the folder `root` holds every entry of `expected` but the special ones, each of the same kind, a file
// of the same size and a link with the same target (modes and times are not compared); more entries do not
// matter. Other "{root} does not hold
// {relative} as it was written" naming the first entry missing or different; errors of list_tree. Blocks on the
// file system; any thread.
[[nodiscard]] Status check_tree_holds(std::filesystem::path const& root, std::vector<TreeEntry> const& expected);

} // namespace orvane::core
