// Forcing what the launcher wrote onto the disk, for steps that must survive a power cut before the next one runs.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>

namespace orvane::core {

// Forces the file or folder `path` (a folder: the names in it) to disk; a link is never followed. Io with the
// path. Blocks on the file system; any thread.
[[nodiscard]] Status flush_to_disk(std::filesystem::path const& path);

} // namespace orvane::core
