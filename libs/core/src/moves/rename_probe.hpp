// Whether a disk keeps what a renamed folder holds. A FAT32 driver over FUSE answers a folder's rename with success
// and leaves the folder empty: a move tries a rename on a small folder of its own there before it renames the
// player's.
#pragma once

#include "move_record.hpp"

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Makes the folder `probe`, the `.probing` name `paths` gives at `site` (in the folder whose disk is asked about),
// known by its identity in `record` before anything goes into it, with a folder holding a file of a few bytes in it,
// renames that folder within it and reads the file back, then removes `probe` again; nothing else is touched, and
// what already stands at `probe` is left alone (Io "File exists"). A `probe` that cannot be removed stays in the
// record for the next start. Where the disk or the quota has no room for the bytes the file stays empty: a disk
// that loses every entry of a renamed folder is still found, one that loses only files holding bytes is not, and a
// move that only renames is not refused for room it does not need; where the disk has no room or no entry left for
// `probe` itself, a disk the kernel drives passes untried, as only a FUSE driver was seen to lose a renamed folder's
// files, and one driven over FUSE fails. A disk seen to keep its files is remembered for
// the rest of the run, process-wide, and not asked again. Io naming the folder above `probe` with
// BackupMoveErrc::RenameLosesFiles when the file is gone or lost its bytes, or with its own error when `probe`
// cannot be made there; Io with the path that failed otherwise. Blocks on the file system; any thread.
[[nodiscard]] Status ensure_renames_keep_files(HeldMoveRecord& record, MovePaths const& paths, ProbeSite site);

} // namespace orvane::core
