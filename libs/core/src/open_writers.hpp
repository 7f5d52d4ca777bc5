// Whether another program holds a file of a tree open for writing, as the kernel lists every process's open files
// under /proc: what it writes after the tree was last read would be in no backup once the tree goes.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>

#include <filesystem>
#include <vector>

namespace orvane::core {

// Nothing when no process this one may look into holds one of the files `listed` (the listing of the folder
// `root`) open for writing; Io naming `named` with BackupMoveErrc::SourceChanged when one does, this process
// included. Files are matched by device and inode. Processes whose open files this user may not read (another
// user's) are passed over, as are those that end meanwhile: only the player's own programs are seen. Io naming
// `root` when it cannot be read. Blocks on the file system; any thread.
[[nodiscard]] Status refuse_if_open_for_writing(std::filesystem::path const& root, std::vector<TreeEntry> const& listed,
                                                std::filesystem::path const& named);

} // namespace orvane::core
