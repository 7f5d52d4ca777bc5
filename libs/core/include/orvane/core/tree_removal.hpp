// Removing a tree the launcher made or set aside, one entry at a time, so a kill part-way leaves a tree that is
// still recognisably the one being removed.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>

namespace orvane::core {

// Removes `path` and, when it is a folder, everything in it, the contents before the folder. Each folder is opened
// once, without following a link, and emptied through that descriptor: a link met anywhere, also one put in a folder's
// place after it was listed, is removed as a link and never followed, so nothing outside the tree goes. The folders
// above `path` are followed as the caller names them, and never changed. A folder inside the tree that its owner made
// read-only gets the owner's write and search permission back, through its own descriptor, before its entries go; a
// folder the launcher may not read stays, with what it holds. A bounded number of folders is held open at a time, so a
// tree of any depth goes. The removal stays on the mount of the folder `path` lies in: a folder on another mount (a
// bind mount of a shared folder, another disk; `path` itself included) is never entered, and the removal stops there
// with Io naming it, WalkErrc::OtherFileSystem; one below `path` is known from the kernel's table before anything goes
// (refuse_mounts_below). `entry_removed` (may be empty) is called after each entry goes. Nothing
// there is fine. Stops at the first failure: Io naming the entry that could not be listed or removed; InvalidInput when
// `path` ends in "." or "..". Blocks on the file system; any thread.
[[nodiscard]] Status remove_tree(std::filesystem::path const& path, std::function<void()> const& entry_removed = {});

} // namespace orvane::core
