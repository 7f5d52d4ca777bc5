// Whether a disk keeps what a renamed folder holds. A FAT32 driver over FUSE answers a folder's rename with success
// and leaves the folder empty: a move tries a rename on a small folder of its own there before it renames the
// player's.
#pragma once

#include "move_record.hpp"

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Makes the folder `probe` (one of the names `record` gives, in the folder whose disk is asked about), known by
// its identity in `record` before anything goes into it, with a folder holding an empty file in it, renames that
// folder within it and looks for the file, then removes `probe` again; nothing else is touched, and what already
// stands at `probe` is left alone (Io "File exists"). The file takes no room, so a full disk or a used-up quota
// does not refuse a move that renames, and a disk that loses it loses no blocks with it. A disk seen to keep its
// files is remembered for the rest of the run, process-wide, and not asked again. Io naming the folder above
// `probe` with BackupMoveErrc::RenameLosesFiles when the file is gone, or with its own error when `probe` cannot be
// made there; Io with the path that failed otherwise. Blocks on the file system; any thread.
[[nodiscard]] Status ensure_renames_keep_files(HeldMoveRecord& record, std::filesystem::path const& probe);

} // namespace orvane::core
