#include "tree_removal.hpp"

#include <vector>

namespace orvane::core {

namespace fs = std::filesystem;

Status remove_tree(fs::path const& path, std::function<void()> const& entry_removed)
{
    std::error_code error;
    // symlink_status: a link reads as a link here, so nothing below it is ever entered.
    auto const status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found)
        return {};
    if (error)
        return fail(CoreError::io(path, error));
    if (fs::is_directory(status)) {
        // Listed whole first: removing while iterating may skip names.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            children.push_back(it->path());
        if (error)
            return fail(CoreError::io(path, error));
        for (auto const& child : children)
            ORVANE_TRY(remove_tree(child, entry_removed));
    }
    if (!fs::remove(path, error) && error)
        return fail(CoreError::io(path, error));
    if (entry_removed)
        entry_removed();
    return {};
}

} // namespace orvane::core
