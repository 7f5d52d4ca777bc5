/*
 * Walks text line by line at LF: LineCursor moves an offset along and hands out views, split_lines
 * collects them, and count_lines finds the same number by searching for LF alone.
 */
#include <orvane/core/text_lines.hpp>

#include <cstring>

namespace orvane::core {

std::optional<std::string_view> LineCursor::next()
{
    if (m_offset >= m_text.size())
        return std::nullopt;
    auto const end = m_text.find('\n', m_offset);
    // A last line without LF ends the walk, and a CR at its end stays.
    if (end == std::string_view::npos) {
        auto const line = m_text.substr(m_offset);
        m_offset = m_text.size();
        return line;
    }
    auto line = m_text.substr(m_offset, end - m_offset);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    m_offset = end + 1;
    return line;
}

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    LineCursor cursor(text);
    while (auto const line = cursor.next())
        lines.push_back(*line);
    return lines;
}

std::size_t count_lines(std::string_view text)
{
    std::size_t breaks = 0;
    auto const* at = text.data();
    auto const* const end = text.data() + text.size();
    while (at < end) {
        auto const* found = static_cast<char const*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (found == nullptr)
            break;
        ++breaks;
        at = found + 1;
    }
    // An unfinished last line counts too: "a\nb" and "a\nb\n" both give 2, an empty text 0.
    return breaks + (!text.empty() && !text.ends_with('\n') ? 1 : 0);
}

} // namespace orvane::core
