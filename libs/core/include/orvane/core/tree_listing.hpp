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
    std::filesystem::path relative; // From the listed root.
    TreeEntryKind kind = TreeEntryKind::File;
    std::uint64_t size_bytes = 0; // A file's; 0 for the other kinds.
    std::string link_target; // A link's, as it was written; empty for the other kinds.
    std::uint32_t mode = 0; // The permission bits (07777).
    std::int64_t modified_ns = 0; // The time of the last change of its content, in nanoseconds since the epoch.

    friend bool operator==(TreeEntry const&, TreeEntry const&) = default;
};

// Every entry under the folder `root` (not the root itself), a folder before what it holds. Each folder is opened
// through the descriptor of the folder above it and never through a link, so a folder swapped for a link while
// the tree is read is listed as a link. Io naming the folder that cannot be opened or read (a link or a file at
// `root` included). Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<TreeEntry>> list_tree(std::filesystem::path const& root);

// Whether the folder `root` holds every entry of `expected` but the special ones, each of the same kind, a file
// of the same size and a link with the same target (modes and times are not compared); more entries do not
// matter. Other "{root} does not hold
// {relative} as it was written" naming the first entry missing or different; errors of list_tree. Blocks on the
// file system; any thread.
[[nodiscard]] Status check_tree_holds(std::filesystem::path const& root, std::vector<TreeEntry> const& expected);

} // namespace orvane::core
