// Removing a tree the launcher set aside, one entry at a time, so a kill part-way leaves a tree that is still
// recognisably the one being removed.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>

namespace orvane::core {

// Removes `path` and, when it is a folder, everything in it, the contents before the folder. A link is removed as
// a link, never followed. `entry_removed` (may be empty) is called after each entry goes. Nothing there is fine.
// Stops at the first failure: Io naming the entry that could not be listed or removed. Blocks on the file system.
[[nodiscard]] Status remove_tree(std::filesystem::path const& path, std::function<void()> const& entry_removed = {});

} // namespace orvane::core
