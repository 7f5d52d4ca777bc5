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

// Visits everything under `root` (the root itself is not visited). A link is taken as what it points to when that
// lies inside the root's resolved tree, and skipped otherwise (dangling links too). A link to the folder being
// listed or one of its ancestors is skipped: that is a cycle. Files that are neither regular files nor folders
// (pipes, sockets, devices) are skipped: reading one could block or means nothing to a copy. Io naming the
// folder that cannot be resolved or listed. Blocks on the file system; any thread.
[[nodiscard]] Status walk_folder(std::filesystem::path const& root, WalkVisitor const& visit);

} // namespace orvane::core
