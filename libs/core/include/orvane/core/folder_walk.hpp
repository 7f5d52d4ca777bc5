// The one way the launcher walks a folder tree it copies, packs or counts. Links are followed only while they
// stay inside the tree, and each folder is entered once, so a link to an ancestor or to somewhere outside (a
// home folder, "/") can neither loop the walk nor pull foreign files into a copy or an archive.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace orvane::core {

enum class WalkEntryKind : std::uint8_t { Folder, File };

struct WalkEntry {
    std::filesystem::path path; // As listed, under the walked root; may be a link.
    std::filesystem::path relative; // From the walked root.
    WalkEntryKind kind = WalkEntryKind::File;
};

// Called for each entry in listing order, a folder before its contents. An error stops the walk and is returned.
using WalkVisitor = std::function<Status(WalkEntry const&)>;

// Visits everything under `root` (the root itself is not visited). A link is taken as what it points to when that lies
// inside the root's resolved tree, and skipped otherwise (dangling links too). A link to the folder being listed or one
// of its ancestors is skipped: that is a cycle. Files that are neither regular files nor folders (pipes, sockets,
// devices) are skipped: reading one could block or means nothing to a copy. The tree is read through its folders'
// descriptors with its levels in a list, a few folders open at a time, so a tree of any depth is walked, past the
// longest path a system call takes too (a visitor that opens `path` meets that limit itself). The tree is listed whole
// before its first entry is visited (a folder a link leads to, before its own entries). The walk stays on the mount
// `root` lies on: a link onto another mount is skipped as one leading out, and a folder inside on another mount (a bind
// mount of a shared folder, another disk) refuses the walk before any entry of its listing is visited, Io naming it
// with WalkErrc::OtherFileSystem: a copy or an export neither carries another disk's files nor leaves them out unsaid.
// A mount anywhere below `root` is known from the kernel's table before anything inside is opened (refuse_mounts_below,
// whose errors it answers), so a dead one is never asked. Io naming the folder that cannot be resolved or listed. Blocks on the file system; any thread.
[[nodiscard]] Status walk_folder(std::filesystem::path const& root, WalkVisitor const& visit);

// Nothing when no other file system is mounted right at the folder `folder`: it lies on the mount of the folder
// that holds it, or it is a link (where a link leads is the player's choice, as for a walk's root). Io naming it with
// WalkErrc::OtherFileSystem when it is a mount point (a shared folder a player mounted there, another disk); Io with
// the cause when it or the folder above cannot be opened. Blocks on the file system; any thread.
[[nodiscard]] Status refuse_mount_point(std::filesystem::path const& folder);

} // namespace orvane::core
