// What keeps this user from removing a tree entry by entry. Across disks a source is removed once its copy stands in
// backups and it is off the list: what cannot go then would stay where the player no longer sees it, after every
// start. So the listing before the copy looks for it, while each folder is open anyway.
#pragma once

#include "folder_descriptors.hpp"

#include <orvane/core/result.hpp>

#include <string>

#include <sys/stat.h>

namespace orvane::core {

// Nothing when this user may remove the entries of the open folder `folder` (`status`), at `path`, which holds some:
// as its owner, who gives itself the write and search permission a removal needs (remove_tree does), or with that
// permission (as root, too). Io naming `path` with BackupMoveErrc::NotRemovable otherwise (another user's folder).
// Blocks on the file system; any thread.
[[nodiscard]] Status check_may_empty(int folder, struct stat const& status, WalkPath const& path);

// Nothing when this user may remove the entry `name` (`status`) of the open folder `folder` (`folder_status`), at
// `path`: Io naming it with BackupMoveErrc::NotRemovable when it is marked immutable or append-only, or lies in a
// sticky folder (a shared folder like /tmp) where neither it nor the folder is this user's. What a folder holds is
// check_may_empty's. Blocks on the file system; any thread.
[[nodiscard]] Status check_may_remove(int folder, struct stat const& folder_status, std::string const& name,
                                      struct stat const& status, WalkPath const& path);

} // namespace orvane::core
