// Whether another program holds a file of a tree open for writing, as the kernel lists every process's open files
// under /proc: what it writes after the tree was last read would be in no backup once the tree goes.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/tree_listing.hpp>

#include <cstdint>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

namespace orvane::core {

// What a file is on its disk: its device and inode, as a listing's entry carries them.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// The files on the disk of the folder `root` that a process this user may look into holds open for writing, this
// one included, known by the root's device and their inode. Read from each process's table of descriptors, never
// through them, so a process holding a file on a dead mount anywhere stops nothing. Processes whose open files this
// user may not read (another user's) are passed over, as are those that end meanwhile: only the player's own
// programs are seen. Taken before the tree is read a last time, so a program that wrote and closed its file
// meanwhile shows in that reading. Io naming `root` when it cannot be read; errors of read_mount_table. Blocks on
// the root's file system; any thread.
[[nodiscard]] Result<std::set<FileIdentity>> files_open_for_writing(std::filesystem::path const& root);

// Nothing when no file of `listed` (a listing of the tree, which knows each file by its device and inode, however
// deep it lies) is among `written`; Io naming `named` with BackupMoveErrc::SourceChanged when one is. Pure; any
// thread.
[[nodiscard]] Status refuse_if_any_written(std::set<FileIdentity> const& written, std::vector<TreeEntry> const& listed,
                                           std::filesystem::path const& named);

} // namespace orvane::core
