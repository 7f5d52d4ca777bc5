#include "secret_value_reader.hpp"

#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <array>

namespace orvane::core {

namespace {

constexpr auto none = std::string_view::npos;

constexpr bool is_letter_or_digit(char c)
{
    // Bytes past ASCII count as letters: a value in any script is a secret.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || static_cast<unsigned char>(c) >= 0x80;
}

// What a byte means to a run without quotation marks around it; one look-up, as the run of a line of keys in one run
// is the longest read.
enum class RunByte : unsigned char { Mark, LetterOrDigit, Whitespace, QuotationMark, PastAscii, Opening };

constexpr auto run_bytes = [] {
    std::array<RunByte, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto& kind = table[static_cast<std::size_t>(c)];
        if (c >= 0x80)
            kind = RunByte::PastAscii;
        else if (is_letter_or_digit(static_cast<char>(c)))
            kind = RunByte::LetterOrDigit;
        else if (is_ascii_whitespace(static_cast<char>(c)))
            kind = RunByte::Whitespace;
        else if (c == '"' || c == '\'')
            kind = RunByte::QuotationMark;
        else if (c == '\\' || c == '%' || c == '[' || c == '{')
            kind = RunByte::Opening; // Of an escape, an encoded byte or brackets.
    }
    return table;
}();

} // namespace

std::size_t SecretValueReader::unicode_whitespace_length(std::size_t offset)
{
    std::size_t length = 0;
    bool valid = false;
    auto const code_point = decode_utf8(m_line, offset, length, valid);
    m_bytes_read += length - 1;
    return valid && is_unicode_whitespace(code_point) ? length : 0;
}

std::size_t SecretValueReader::skip_whitespace_after_value(std::size_t offset)
{
    if (!m_after_value.answers(offset))
        m_after_value = { offset, skip_whitespace(offset) };
    return m_after_value.found;
}

std::size_t SecretValueReader::percent_encoded_length(std::size_t offset, std::string_view code)
{
    if (offset >= size() || at(offset) != '%')
        return 0;
    // "%25" is the percent sign itself: a text encoded twice or more still holds the mark.
    auto end = offset + 1;
    while (end + 2 <= size() && text(end, end + 2) == "25")
        end += 2;
    if (end + 2 > size())
        return 0;
    auto const hex = text(end, end + 2);
    bool const same = std::ranges::equal(hex, code, [](char a, char b) { return (a | 0x20) == (b | 0x20); });
    return same ? end + 2 - offset : 0;
}

std::size_t SecretValueReader::quotation_mark_length(std::size_t offset)
{
    if (offset >= size())
        return 0;
    auto const byte = at(offset);
    if (byte == '"' || byte == '\'')
        return 1;
    if (byte != '%' && byte != '\\')
        return 0;
    if (byte == '%')
        return percent_encoded_length(offset, "22");
    auto end = offset;
    while (end < size() && at(end) == '\\')
        ++end;
    return end > offset && end < size() && at(end) == '"' ? end + 1 - offset : 0;
}

SecretValue SecretValueReader::read_value(std::size_t offset, ValueEnd value_end)
{
    auto const quote = quotation_mark_length(offset);
    auto const begin = offset + quote;
    if (quote == 1) {
        auto const end = closing_mark(begin, m_line[offset]);
        return { begin, end, end < size() ? end + 1 : end };
    }
    if (quote > 1 && m_line[offset] == '%') {
        std::size_t length = 0;
        auto const end = next_percent_quote(begin, length);
        return { begin, end, end + length };
    }
    if (quote > 1) {
        // Escaped once or more: the value ends at the next quotation mark, whatever escapes it.
        auto const mark = next_double_quote(begin);
        auto const end = std::max(begin, mark < size() ? m_double_quote.escapes_start : mark);
        return { begin, end, mark < size() ? mark + 1 : mark };
    }
    auto const& run = run_at(offset);
    auto end = offset <= run.closing_mark ? run.closing_mark : run.found;
    if (value_end == ValueEnd::WhitespaceOrSemicolon)
        end = std::min(end, next_byte(offset, ';', m_semicolon));
    return { offset, end, end, end == run.found && offset >= run.plain_from };
}

std::size_t SecretValueReader::closing_bracket(std::size_t open)
{
    auto const opening = at(open);
    auto const closing = opening == '[' ? ']' : '}';
    auto& reach = opening == '[' ? m_square_bracket : m_curly_bracket;
    if (reach.answers(open + 1)) {
        // A bracket inside the last one closes before it, unless quoted text held brackets: then this one may have
        // been read inside a string there, and its own end is unknown without reading again. Mask more instead.
        return reach.brackets_in_quotes ? size() : reach.found;
    }
    std::size_t depth = 0;
    char quote = '\0';
    bool brackets_in_quotes = false;
    auto end = open + 1;
    for (; end < size(); ++end) {
        auto const byte = at(end);
        if (quote != '\0') {
            if (byte == '\\' && end + 1 < size())
                brackets_in_quotes |= at(++end) == opening;
            else if (byte == quote)
                quote = '\0';
            else
                brackets_in_quotes |= byte == opening;
        } else if (byte == '"' || byte == '\'') {
            quote = byte;
        } else if (byte == opening) {
            ++depth;
        } else if (byte == closing) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    reach = { { open + 1, end }, brackets_in_quotes };
    return end;
}

bool SecretValueReader::holds_letter_or_digit(std::size_t begin, std::size_t end)
{
    auto const* letter = m_letters.answering(begin);
    if (letter == nullptr)
        letter = &m_letters.remember({ begin, skip_while(begin, [](char c) { return !is_letter_or_digit(c); }) });
    return letter->found < end;
}

SecretValueReader::Run const& SecretValueReader::run_at(std::size_t offset)
{
    if (auto const* run = m_runs.answering(offset))
        return *run;
    auto end = offset;
    auto closing = none;
    auto plain_from = offset;
    for (; end < size(); ++end) {
        auto const kind = run_bytes[static_cast<unsigned char>(m_line[end])];
        if (kind == RunByte::LetterOrDigit) {
            closing = none;
        } else if (kind == RunByte::Whitespace) {
            break;
        } else if (kind == RunByte::PastAscii) {
            if (unicode_whitespace_length(end) > 0)
                break;
            closing = none;
        } else if (kind == RunByte::Opening) {
            plain_from = end + 1;
        } else if (kind == RunByte::QuotationMark) {
            plain_from = end + 1;
            if (closing == none) {
                // The backslashes escaping the mark go with it; each is read again here once at most.
                closing = end;
                while (closing > offset && at(closing - 1) == '\\')
                    --closing;
            }
        }
    }
    m_bytes_read += end - offset + (end < size() ? 1 : 0);
    return m_runs.remember({ { offset, end }, closing == none ? end : closing, plain_from });
}

std::size_t SecretValueReader::closing_mark(std::size_t offset, char mark)
{
    auto& reach = mark == '"' ? m_double_quoted : m_single_quoted;
    if (reach.answers(offset))
        return reach.found;
    auto end = offset;
    while (end < size()) {
        auto const byte = at(end);
        if (byte == mark)
            break;
        end += byte == '\\' ? 2 : 1;
    }
    end = std::min(end, size());
    reach = { offset, end };
    return end;
}

std::size_t SecretValueReader::next_double_quote(std::size_t offset)
{
    if (m_double_quote.answers(offset))
        return m_double_quote.found;
    auto const end = skip_while(offset, [](char c) { return c != '"'; });
    auto escapes_start = end;
    while (end < size() && escapes_start > offset && at(escapes_start - 1) == '\\')
        --escapes_start;
    m_double_quote = { { offset, end }, escapes_start };
    return end;
}

std::size_t SecretValueReader::next_percent_quote(std::size_t offset, std::size_t& length)
{
    if (!m_percent_quote.answers(offset)) {
        auto end = offset;
        m_percent_quote_length = 0;
        for (; end < size(); ++end) {
            m_percent_quote_length = percent_encoded_length(end, "22");
            if (m_percent_quote_length > 0)
                break;
        }
        m_percent_quote = { offset, end };
    }
    length = m_percent_quote_length;
    return m_percent_quote.found;
}

std::size_t SecretValueReader::next_byte(std::size_t offset, char byte, Reach& reach)
{
    if (!reach.answers(offset))
        reach = { offset, skip_while(offset, [byte](char c) { return c != byte; }) };
    return reach.found;
}

} // namespace orvane::core
