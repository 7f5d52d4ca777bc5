#include "tree_differences.hpp"

#include <map>
#include <string_view>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

bool same(TreeEntry const& before, TreeEntry const& after, TreeComparison comparison)
{
    if (before.kind != after.kind || before.link_target != after.link_target)
        return false;
    // What could not be read is known by what it is: the same folder, as a rename keeps it.
    if (before.unread && (before.device != after.device || before.inode != after.inode))
        return false;
    if (comparison == TreeComparison::Carried || before.kind == TreeEntryKind::Special)
        return true;
    return before.size_bytes == after.size_bytes && before.modified_ns == after.modified_ns;
}

} // namespace

std::optional<fs::path> first_difference(std::vector<TreeEntry> const& before, std::vector<TreeEntry> const& after,
                                         TreeComparison comparison)
{
    // By the path's text: comparing deep paths part by part costs a tree of a thousand levels seconds.
    std::map<std::string_view, TreeEntry const*> found;
    for (auto const& entry : after)
        found.emplace(entry.relative, &entry);
    for (auto const& entry : before) {
        auto const there = found.find(entry.relative);
        if (there == found.end() || !same(entry, *there->second, comparison))
            return entry.relative;
        found.erase(there);
    }
    if (comparison == TreeComparison::Unchanged && !found.empty())
        return found.begin()->second->relative;
    return std::nullopt;
}

} // namespace orvane::core
