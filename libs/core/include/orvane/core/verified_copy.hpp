// A file copied from one that is already here, kept only when its bytes are the ones a source publishes.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::core {

// Replaces `dest` with a copy of `source` (a regular file, opened without blocking), through a new temporary
// sibling (replace_file_atomically, mode 0644) that is renamed into place only when the bytes copied have the
// digest `expected` (compared as verify_file_digest does). InvalidInput or Io for a source that cannot be read;
// Integrity naming `source` when the digest differs; Io for the write. On any failure `dest` is unchanged and no
// temporary file stays. Blocks on the file system.
[[nodiscard]] Status copy_verified_file(std::filesystem::path const& source, std::filesystem::path const& dest,
                                        DigestKind kind, std::string_view expected);

} // namespace orvane::core
