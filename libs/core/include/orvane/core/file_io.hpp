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

// The largest document the launcher reads into memory, from a file or from the network: far above any real one
// (the largest asset index is a few MiB), and far below what would exhaust memory.
inline constexpr std::size_t max_document_bytes = 64 << 20;

// The file's bytes, at most `max_bytes` of them. Read to its end rather than by its size, so /proc and /sys
// files (which report 0) read whole. Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_file_bytes(std::filesystem::path const& file,
                                                  std::size_t max_bytes = std::numeric_limits<std::size_t>::max());

// A document the launcher keeps itself (instance.json, version documents, asset indexes, caches), read only when
// it is a regular file of at most `max_bytes`: it is opened without blocking, so a FIFO in its place cannot hang
// the caller, and a link to a device or an oversized file cannot exhaust memory. InvalidInput "{path} is not a
// regular file", "{path} is larger than {max_bytes} bytes"; Io with the path. Blocks on the file system.
[[nodiscard]] Result<std::string> read_document_file(std::filesystem::path const& file,
                                                     std::size_t max_bytes = max_document_bytes);

// Creates `folder` and its missing parents; an existing folder is fine. Io with the folder. Blocks on the file system.
[[nodiscard]] Status create_folders(std::filesystem::path const& folder);

// Creates or truncates `file` and writes `bytes` whole. Io with the path. Blocks on the file system.
[[nodiscard]] Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes);

// Writes `bytes` to `temporary` (a sibling of `file`, e.g. "instance.json.tmp") and renames it over `file`, so
// readers see the old document or the new one, never a part. Io with the path that failed. Callers that may
// write one file from two threads serialise the calls: the temporary name is shared.
[[nodiscard]] Status replace_file(std::filesystem::path const& file, std::filesystem::path const& temporary,
                                  std::string_view bytes);

// Renames `from` to `to` only while nothing stands at `to`, in one step, so a name taken meanwhile by another
// writer is never overwritten: AlreadyExists with `to` then. Io with `from` for other failures. Blocks on the file
// system.
[[nodiscard]] Status rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to);

} // namespace orvane::core
