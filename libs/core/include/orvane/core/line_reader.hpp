// Reads the text output of a child (or any descriptor) line by line and never stops on bad input: invalid
// UTF-8 is replaced and an over-long line is cut, because a reader that stops leaves its child blocked on a
// full pipe.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <functional>
#include <string_view>

namespace orvane::core {

struct LineLimits {
    std::size_t read_bytes = 8 * 1024;
    std::size_t max_line_bytes = 64 * 1024;
};

// Delivers each line of `fd` to `on_line` until end of input, the last one too when no line feed ends it.
// Lines are split at LF; a CR right before the LF is dropped; invalid UTF-8 becomes U+FFFD. A line longer than
// `max_line_bytes` is delivered as its first `max_line_bytes` (cut back to a whole character) and the rest up
// to its line feed is dropped, so memory stays bounded whatever the child writes. Blocks on `fd`, which the
// caller keeps open. Other when reading fails.
[[nodiscard]] Status read_lines(
    int fd, std::function<void(std::string_view line)> const& on_line, LineLimits limits = {});

// As read_lines, and also ends once `stop` is readable (as when its writing end is closed), after delivering what
// was read before: for a stream that a process out of the caller's reach may hold open for good.
[[nodiscard]] Status read_lines_until(
    int fd, int stop, std::function<void(std::string_view line)> const& on_line, LineLimits limits = {});

} // namespace orvane::core
