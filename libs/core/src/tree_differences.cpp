/*
 * Checks one listing of a tree against a later one by relative path and returns the first path
 * that is missing or differs, or, under the strictest comparison, one that was added.
 */
#include "tree_differences.hpp"

#include <map>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

bool same(TreeEntry const& before, TreeEntry const& after, TreeComparison comparison)
{
    if (before.kind != after.kind || before.link_target != after.link_target)
        return false;
    // Under Carried, a matching kind and link target are enough, so a new size or time passes.
    if (comparison == TreeComparison::Carried || before.kind == TreeEntryKind::Special)
        return true;
    return before.size_bytes == after.size_bytes && before.modified_ns == after.modified_ns;
}

} // namespace

std::optional<fs::path> first_difference(std::vector<TreeEntry> const& before, std::vector<TreeEntry> const& after,
                                         TreeComparison comparison)
{
    std::map<fs::path, TreeEntry const*> found;
    for (auto const& entry : after)
        found.emplace(entry.relative, &entry);
    for (auto const& entry : before) {
        auto const there = found.find(entry.relative);
        if (there == found.end() || !same(entry, *there->second, comparison))
            return entry.relative;
        // Matched entries leave the map, so what remains after the loop stands only in `after`.
        found.erase(there);
    }
    // The map is sorted, so the smallest added path is named.
    if (comparison == TreeComparison::Unchanged && !found.empty())
        return found.begin()->first;
    return std::nullopt;
}

} // namespace orvane::core
