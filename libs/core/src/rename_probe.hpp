// Whether a disk keeps what a renamed folder holds. A FAT32 driver over FUSE answers a folder's rename with success
// and leaves the folder empty: a move tries a rename on a small folder of its own there before it renames the
// player's.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Makes the folder `probe` (a name the move recorded, in the folder whose disk is asked about) with a folder and a
// file in it, renames that folder within it and reads the file back, then removes `probe` again; nothing else is
// touched, and what already stands at `probe` is left alone (Io "File exists"). A disk seen to keep its files is
// remembered for the rest of the run, process-wide, and not asked again. Io naming the folder above `probe` with
// BackupMoveErrc::RenameLosesFiles when the file is gone; Io with the path that failed otherwise. Blocks on the file
// system; any thread.
[[nodiscard]] Status ensure_renames_keep_files(std::filesystem::path const& probe);

} // namespace orvane::core
