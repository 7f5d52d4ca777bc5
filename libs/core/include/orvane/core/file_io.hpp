// Whole-file reads and writes of the launcher's small documents. A document is never left half-written under its
// final name: it is written to a temporary sibling and renamed into place.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace orvane::core {

// The file's bytes, at most `max_bytes` of them. Read to its end rather than by its size, so /proc and /sys
// files (which report 0) read whole. Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_file_bytes(std::filesystem::path const& file,
                                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// Creates `folder` and its missing parents; an existing folder is fine. Io with the folder. Blocks on the file system.
[[nodiscard]] Status create_folders(std::filesystem::path const& folder);

// Creates or truncates `file` and writes `bytes` whole. Io with the path. Blocks on the file system.
[[nodiscard]] Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes);

// Writes `bytes` to `temporary` (a sibling of `file`, e.g. "instance.json.tmp") and renames it over `file`, so
// readers see the old document or the new one, never a part. Io with the path that failed. Callers that may
// write one file from two threads serialise the calls: the temporary name is shared.
[[nodiscard]] Status replace_file(std::filesystem::path const& file, std::filesystem::path const& temporary,
                                  std::string_view bytes);

} // namespace orvane::core
