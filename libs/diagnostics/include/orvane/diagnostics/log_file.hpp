// Reading a log or crash report the user chose, whole, as text for the analysis.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::diagnostics {

// Far above any crash report and most session logs, yet small enough to hold in memory with its line index.
inline constexpr std::size_t default_max_log_bytes = std::size_t { 256 } * 1024 * 1024;

// The file's text. The file is read as it is, never decompressed, and only when it is a regular file: it is opened
// without blocking, so a FIFO cannot hang the caller. Io with the path when it cannot be read or is not UTF-8 text
// (a gzip-compressed file is named as such); InvalidInput when it is no regular file or holds more than
// `max_bytes`. Blocks on the file system.
[[nodiscard]] Result<std::string> read_log_text(std::filesystem::path const& file,
                                                std::size_t max_bytes = default_max_log_bytes);

} // namespace orvane::diagnostics
