// Two listings of one tree compared: what a rename must have carried, and whether anything was written meanwhile.
#pragma once

#include <orvane/core/tree_listing.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvane::core {

enum class TreeComparison : std::uint8_t {
    // Every entry listed before is there after, of the same kind, a link with its target, a folder listed unread
    // the same folder (device and inode): a rename carried the tree. Sizes and times may change, and entries may be
    // added, as a program writing in it would.
    Carried,
    // Both list the same entries, each of the same kind, size, link target and time of change: nothing was written,
    // added or taken away meanwhile. A folder's time changes with each entry added or taken from it.
    Unchanged,
};

// The first entry (relative to the tree) that `after` lacks or holds otherwise than `comparison` allows; nothing
// when none. Pure; any thread.
[[nodiscard]] std::optional<std::filesystem::path> first_difference(std::vector<TreeEntry> const& before,
                                                                    std::vector<TreeEntry> const& after,
                                                                    TreeComparison comparison);

} // namespace orvane::core
