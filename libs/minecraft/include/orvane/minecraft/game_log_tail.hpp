// The end of an instance's game log, as the instance page shows it: the newest lines, with secrets masked.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::minecraft {

inline constexpr std::size_t default_log_tail_lines = 200;
inline constexpr std::size_t max_log_tail_lines = 5000; // A page of text, not the whole of a long session's log.
// The most of a log's end ever read for a tail: thousands of long lines, yet a log that is one endless line (or
// gigabytes of it) costs no more than this.
inline constexpr std::size_t max_log_tail_bytes = 8 << 20;

// The last `count` lines of `text`, split at line feeds with a carriage return before one dropped (a final line
// feed starts no empty line), joined with line feeds and no final one. Pure; any thread.
[[nodiscard]] std::string last_lines(std::string_view text, std::size_t count);

// Enough of the end of the regular file `file` to hold its last `count` lines, read backwards a block at a time
// and at most max_log_tail_bytes of it; unless it reaches the file's start it begins after a line feed, or, when it
// holds none, at the first character boundary (a character cut by the window is left out). Opened without
// blocking. Io with the path; InvalidInput "{path} is not a regular file". Blocks on the file system.
[[nodiscard]] Result<std::string> read_log_end(std::filesystem::path const& file, std::size_t count);

// The tail of the instance's game log (game_log_relative_path): `lines` lines (200 when absent, at most 5000),
// through redact_secrets. The empty text when there is no log file. Io naming the file when it cannot be read or is
// not UTF-8. Blocks on the file system; any thread.
[[nodiscard]] Result<std::string> game_log_tail(std::filesystem::path const& instance_dir,
                                                std::optional<std::uint64_t> lines);

} // namespace orvane::minecraft
