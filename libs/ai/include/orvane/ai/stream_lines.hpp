// Cutting a streamed chat answer (one JSON object per line) into the tokens it carries, whatever way the bytes
// were split into chunks on the way.
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

// A streamed line carries one token of JSON; the longest real one is a few hundred bytes. A line past this is no
// token stream, and the bound keeps a server that never sends a line feed from filling memory.
inline constexpr std::size_t default_max_stream_line_bytes = 1024 * 1024;

// The bytes after the last complete line of one answer.
struct LineBuffer {
    std::string pending;
    std::size_t max_line_bytes = default_max_stream_line_bytes;
};

// Nothing for a blank line or a line without content; the content of the line's message otherwise. Http
// "Ollama: {error}" for a line carrying an error, Http "unexpected Ollama stream line: {reader's text}" for one
// that is not a chunk. Pure; any thread.
[[nodiscard]] Result<std::optional<std::string>> parse_stream_line(std::string_view line);

// Appends `chunk` and parses every line completed by it, in order; the incomplete rest stays in `buffer`. Only the
// new bytes are searched for line ends, so a long line costs time in proportion to its length. The first failing
// line's error (tokens of earlier lines of this call are dropped with it); Http "Ollama stream line is longer
// than {max_line_bytes} bytes" when a line, complete or not, passes the buffer's bound. Pure; any thread.
[[nodiscard]] Result<std::vector<std::string>> feed_stream_lines(LineBuffer& buffer, std::string_view chunk);

// The rest of the buffer as the last line (the server need not end it with a line feed); empties the buffer.
[[nodiscard]] Result<std::optional<std::string>> finish_stream_lines(LineBuffer& buffer);

} // namespace orvane::ai
