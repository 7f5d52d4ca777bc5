// The quotation or bracket the line holds open, told by the mark that opened it: a header's value runs to its close
// (a curl argument's, a JSON string's, a header map's) or the line's end; a bare value's end stops before it.
#include "line_masker.hpp"

#include <algorithm>

namespace orvane::core::redact {

constexpr std::string_view brackets = "([{)]}";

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
        auto opened = bracket == npos ? count : 0; // A bracket only opens: "([x])" holds both.
        while (opened > 0 && !m_openings[opened - 1].same_as(mark))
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
    auto end = opening.length == 0 ? m_line.size()
        : brackets.find(opening.mark) == npos ? quote_close(at, opening)
                                              : bracket_close(at, opening.mark);
    // A wire log prints a scheme's parameters' quotes raw inside the header's own ("Digest a="x", b="y"").
    while (opening.length == 1 && plays(opening, quotation) && end > at && end + 1 < m_line.size()
           && m_line[end - 1] == '=' && is_word_byte(m_line[end + 1]))
        end = quote_close(std::min(quote_close(end + 1, opening) + 1, m_line.size()), opening);
    // Blanks, and a wire log's "[\r][\n]", close the header rather than end its value.
    auto tail = m_line.substr(at, end - at);
    while (tail.ends_with(' ') || tail.ends_with('\t') || tail.ends_with("[\\r]") || tail.ends_with("[\\n]"))
        tail.remove_suffix(is_blank(tail.back()) ? 1 : 4);
    return settle(at, at + tail.size(), end, true);
}

std::size_t LineMasker::bracket_close(std::size_t at, char opening)
{
    auto const size = m_line.size();
    char const closing = brackets[brackets.find(opening) + 3];
    char in_quote = '\0';
    auto close = at;
    for (int depth = 1; (close = run_end(m_line, close, is_plain_byte)) < size; ++close) {
        char const c = m_line[close];
        if (in_quote != '\0') {
            close += c == '\\';
            in_quote = c == in_quote ? '\0' : in_quote;
        } else if (c == '"' || c == '\'') {
            in_quote = c;
        } else if ((depth += int { c == opening } - int { c == closing }) == 0) {
            break;
        }
    }
    close = std::min(close, size);
    m_reads += close - at;
    return close;
}

std::size_t LineMasker::trimmed_end(std::size_t begin, std::size_t end)
{
    if (end == begin || is_word_byte(m_line[end - 1]) || !is_any_of(m_line[end - 1], ")]}\"'")) // Most do.
        return end;
    context_at(begin);
    // Closes stand innermost first ("x\"]" closes a quotation, then its list): the most of them the value ends with.
    auto const untrimmed = end;
    for (std::size_t outer = 0; outer < m_opening_count && end == untrimmed; ++outer) {
        auto at = end, open = outer;
        for (; open < m_opening_count; ++open) {
            auto const bracket = brackets.find(m_openings[open].mark);
            auto const close = bracket < 3 ? Spelled { 1, brackets[bracket + 3], Spelling::Plain } : m_openings[open];
            if (at - begin < close.length || !mark_at(m_line, at - close.length).same_as(close))
                break;
            at -= close.length;
        }
        end = open == m_opening_count ? at : end;
    }
    auto tail = m_line.substr(begin, end - begin);
    while (tail.ends_with("[\\r]") || tail.ends_with("[\\n]")) // A wire log's line end, as text: "x[\\r][\\n]\"".
        tail.remove_suffix(4);
    return begin + tail.size();
}

} // namespace orvane::core::redact
