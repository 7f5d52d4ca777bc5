// A file's bytes copied with its holes kept: a stretch of a sparse file that was never written takes no room on the
// disk, and a copy that wrote it out in zeros would need the file's whole size (a 100 MiB file holding 4 KiB of data
// fills a small disk).
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>

namespace orvane::core {

// Copies what the open file `from` holds into the open empty file `to`, each stretch of data at its own offset,
// reading and writing only the data its disk reports (SEEK_DATA, SEEK_HOLE); holes between and after stay holes,
// where the disk of `to` keeps holes. Returns the size given to `to`: what was read, up to the size `from` has at
// the end (a file that shrank while it was read ends where the reading did). Io with `from_path` when it cannot be
// read, with `to_path` when the copy cannot be written ("No space left on device"). Blocks on the file system; any
// thread.
[[nodiscard]] Result<std::uint64_t> copy_keeping_holes(int from, std::filesystem::path const& from_path, int to,
                                                       std::filesystem::path const& to_path);

} // namespace orvane::core
