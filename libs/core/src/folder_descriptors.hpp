// What the walks that act on a tree only through its folders' descriptors share (its listing, its copy, its
// removal): below the root no path is ever resolved again, so a name another program swaps for a link meanwhile
// leads nowhere.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/unique_fd.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace orvane::core {

// A folder opened for listing, never through a link at its own name.
inline constexpr int folder_open_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The names in the open folder `folder` but "." and "..", listed whole before any is acted on: a folder changed
// while it is read may skip names. `folder` stays open and the caller's. Io with `path`, which only names the
// folder in errors. Blocks on the file system; any thread.
[[nodiscard]] Result<std::vector<std::string>> list_names(int folder, std::filesystem::path const& path);

// The target of the link `name` in the open folder `folder`, as it was written. Io with `path` (no longer a link:
// "Invalid argument"). Blocks on the file system; any thread.
[[nodiscard]] Result<std::string> read_link_at(int folder, std::string const& name, std::filesystem::path const& path);

// The entry `status` describes, at `relative`: its kind, a file's size, its mode and time; a link's target is the
// caller's to read. Pure.
[[nodiscard]] TreeEntry tree_entry_of(std::filesystem::path relative, struct stat const& status);

// Where a folder was found: it is checked to be that folder again when it is reopened through "..".
struct FolderIdentity {
    dev_t device;
    ino_t inode;
};

// The identity of the open folder `folder`. Io with `path`. Blocks on the file system; any thread.
[[nodiscard]] Result<FolderIdentity> identify_folder(int folder, std::filesystem::path const& path);

// The folder that held the open folder `folder` (at `path`) when it was entered, for walks that close the folders
// above a deep one to stay within the process's descriptors. A folder moved elsewhere meanwhile is no longer in it,
// and what its new place holds is not the tree's: Io "No such file or directory" with `path` then. Blocks on the
// file system; any thread.
[[nodiscard]] Result<UniqueFd> reopen_parent(int folder, FolderIdentity const& identity,
                                             std::filesystem::path const& path);

} // namespace orvane::core
