// Splitting text into lines, the one way the launcher reads line-based text it holds whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::core {

// Walks the lines of a text one at a time, as split_lines cuts them, without building the list: for texts too
// large to index. The views point into the text.
class LineCursor {
public:
    // Starts at `offset`, which should be 0 or just after a line feed.
    explicit LineCursor(std::string_view text, std::size_t offset = 0) : m_text(text), m_offset(offset) { }

    // The next line, or nullopt after the last one.
    [[nodiscard]] std::optional<std::string_view> next();

    // Where the next line starts.
    [[nodiscard]] std::size_t offset() const { return m_offset; }

private:
    std::string_view m_text;
    std::size_t m_offset;
};

// Lines split at LF; a CR right before an LF is removed; a final LF makes no extra line, and a final line without
// one is kept. The views point into `text`. Pure; any thread.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

// As many as split_lines gives, without the list.
[[nodiscard]] std::size_t count_lines(std::string_view text);

} // namespace orvane::core
