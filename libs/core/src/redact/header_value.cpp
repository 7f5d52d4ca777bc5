// An Authorization header's value: its scheme and all it holds (parameters, quotations, brackets, blanks), to the
// close of the quotation or bracket the header stands in (a curl argument, a JSON string, a header map), told by the
// mark that opened it, or to the line's end.
#include "line_masker.hpp"

#include <algorithm>

namespace orvane::core::redact {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view brackets = "([{)]}";

} // namespace

Spelled LineMasker::context_at(std::size_t at)
{
    for (auto& from = m_openings_read; from < at;) {
        auto const mark_at_or_end = std::min(at, run_end(m_line, from, is_plain_byte));
        m_reads += mark_at_or_end - from;
        if ((from = mark_at_or_end) == at)
            break;
        char const c = m_line[from];
        auto const bracket = brackets.find(c);
        auto const mark = bracket != npos ? Spelled { 1, c, Spelling::Plain } : mark_at(m_line, from);
        ++m_reads;
        from += std::max<std::size_t>(1, mark.length);
        auto& count = m_opening_count;
        auto const top = count > 0 ? m_openings[count - 1] : Spelled {};
        if (bracket != npos && bracket >= 3) { // A close ends its own bracket; inside a quotation it is text.
            count -= top.mark == brackets[bracket - 3] ? 1 : 0;
            continue;
        }
        if (bracket == npos && !plays(mark, quotation))
            continue;
        // A quotation closes with the spelling that opened it, with the brackets opened inside it; inside a plain
        // one, the other plain mark is text ("it's"). Past the deepest kept, openings are not kept: masks run longer.
        auto opened = count;
        while (bracket == npos && opened > 0 && !m_openings[opened - 1].same_as(mark))
            --opened;
        bool const in_plain = top.spelling == Spelling::Plain && (top.mark == '"' || top.mark == '\'');
        if (opened > 0)
            count = opened - 1;
        else if ((bracket != npos || !in_plain || mark.spelling != Spelling::Plain) && count < m_openings.size())
            m_openings[count++] = mark;
    }
    return m_opening_count > 0 ? m_openings[m_opening_count - 1] : Spelled {};
}

std::size_t LineMasker::header_value(std::size_t at)
{
    auto const opening = context_at(at);
    auto const bracket = brackets.find(opening.mark);
    auto const size = m_line.size();
    auto end = opening.length == 0 ? size : bracket == npos ? quote_close(at, opening) : at;
    for (int depth = 1; bracket != npos && (end = run_end(m_line, end, is_plain_byte)) < size; ++end) {
        depth += int { m_line[end] == opening.mark } - int { m_line[end] == brackets[bracket + 3] };
        if (depth == 0)
            break;
    }
    end = std::min(end, size);
    m_reads += end - at;
    // Blanks, and a wire log's "[\r][\n]", close the header rather than end its value.
    auto tail = m_line.substr(at, end - at);
    while (tail.ends_with(' ') || tail.ends_with('\t') || tail.ends_with("[\\r]") || tail.ends_with("[\\n]"))
        tail.remove_suffix(is_blank(tail.back()) ? 1 : 4);
    return settle(at, at + tail.size(), end, true);
}

} // namespace orvane::core::redact
