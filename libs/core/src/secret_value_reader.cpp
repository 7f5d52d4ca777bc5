#include "secret_value_reader.hpp"

#include <orvane/core/ascii_case.hpp>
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
        else if (c == '\\' || c == '%' || c == '&' || c == '[' || c == '{' || c == '(' || c == '<')
            kind = RunByte::Opening; // Of an escape, an encoded byte, a character reference, brackets or an element.
    }
    return table;
}();

// What may end a value in some syntax (ValueEnd), or start an escape that may close a quoted one.
constexpr auto syntax_bytes = [] {
    std::array<bool, 256> table {};
    for (char const c : { '&', ',', ';', '}', ']', ')', '<', '\\' })
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool ends_value(char byte, ValueEnd value_end)
{
    switch (value_end) {
    case ValueEnd::Whitespace:
        return false;
    case ValueEnd::Cookie:
        return byte == ';';
    case ValueEnd::Query:
        return byte == '&';
    case ValueEnd::Element:
        return byte == '<';
    case ValueEnd::Structure:
    case ValueEnd::InBraces:
    case ValueEnd::InBrackets:
    case ValueEnd::InParentheses:
    case ValueEnd::Field:
        return false; // Told by record_element_end.
    }
    return false;
}

// The bytes that may end a record's element, each only where its record goes on after it.
constexpr auto record_marks = [] {
    std::array<bool, 256> table {};
    for (char const c : { ',', '}', ']', ')' })
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

constexpr bool is_closing_bracket(char c)
{
    return c == '}' || c == ']' || c == ')';
}

// The bracket that closes a record whose element ends `value_end`; '\0' when any does.
constexpr char closing_bracket_of(ValueEnd value_end)
{
    switch (value_end) {
    case ValueEnd::InBraces:
        return '}';
    case ValueEnd::InBrackets:
        return ']';
    case ValueEnd::InParentheses:
    case ValueEnd::Field:
        return ')';
    default:
        return '\0';
    }
}

constexpr bool is_field_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

constexpr bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    auto const lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The escapes of the few characters the masking looks for, by name: quotation marks, '=' and ':'.
struct NamedReference {
    std::string_view name; // Between '&' and ';'.
    char byte;
};
constexpr std::array<NamedReference, 4> named_references { {
    { "quot", '"' }, { "apos", '\'' }, { "equals", '=' }, { "colon", ':' } } };

constexpr bool is_quotation_mark(char c)
{
    return c == '"' || c == '\'';
}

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
    auto const* after = m_after_value.answering(m_order, offset);
    if (after == nullptr)
        after = &m_after_value.remember(m_order, { offset, skip_whitespace(offset) });
    return after->found;
}

EscapedByte SecretValueReader::escaped_byte(std::size_t offset, char byte)
{
    // The key, its separator and its value each ask at the offset where the last one stopped.
    if (offset != m_escape_offset) {
        m_escape_offset = offset;
        m_escape = read_escaped_byte(offset, byte);
    }
    return m_escape;
}

EscapedByte SecretValueReader::read_escaped_byte(std::size_t offset, char byte)
{
    switch (byte) {
    case '%':
        return percent_encoded(offset);
    case '\\':
        return unicode_escaped(offset);
    case '&':
        return character_reference(offset);
    default:
        return {};
    }
}

EscapedByte SecretValueReader::percent_encoded(std::size_t offset)
{
    // "%25" is the percent sign itself: a text encoded twice or more still holds the character. Each digit is read
    // once, as a search for quotation marks asks at every percent sign.
    for (auto end = offset + 1; end + 2 <= size(); end += 2) {
        auto const high = hex_digit(at(end));
        if (high < 0 || high >= 8)
            return {};
        auto const low = hex_digit(at(end + 1));
        if (low < 0)
            return {};
        bool const percent_sign = high == 2 && low == 5;
        if (!percent_sign || end + 4 > size())
            return { end + 2 - offset, static_cast<char>(high * 16 + low) };
    }
    return {};
}

EscapedByte SecretValueReader::unicode_escaped(std::size_t offset)
{
    constexpr std::size_t length = 6; // "\u003d"
    if (offset + length > size() || at(offset + 1) != 'u' || !holds_text(offset + 2, "00"))
        return {};
    auto const high = hex_digit(at(offset + 4));
    auto const low = high < 0 ? -1 : hex_digit(at(offset + 5));
    if (low < 0 || high >= 8)
        return {};
    return { length, static_cast<char>(high * 16 + low) };
}

EscapedByte SecretValueReader::character_reference(std::size_t offset)
{
    // A name runs over letters, digits and '#': "&&&&" reads each '&' once, however many references it may start.
    constexpr std::size_t longest_name = 6; // "equals", "#x003D" and shorter.
    auto end = offset + 1;
    auto byte = '\0';
    for (; end < size() && end - offset <= longest_name + 1; ++end) {
        byte = at(end);
        if (!is_letter_or_digit(byte) && byte != '#')
            break;
    }
    if (byte != ';' || end >= size())
        return {};
    auto const name = m_line.substr(offset + 1, end - offset - 1); // Each byte just read.
    auto const length = end + 1 - offset;
    if (name.starts_with('#')) {
        bool const hex = name.size() > 1 && (name[1] | 0x20) == 'x';
        auto const digits = name.substr(hex ? 2 : 1);
        int code = 0;
        for (char const digit : digits) {
            auto const value = hex ? hex_digit(digit) : (digit >= '0' && digit <= '9' ? digit - '0' : -1);
            if (value < 0 || code >= 128)
                return {};
            code = code * (hex ? 16 : 10) + value;
        }
        return !digits.empty() && code < 128 ? EscapedByte { length, static_cast<char>(code) } : EscapedByte {};
    }
    for (auto const& reference : named_references) {
        if (equals_ignoring_ascii_case(name, reference.name))
            return { length, reference.byte };
    }
    return {};
}

bool SecretValueReader::holds_text(std::size_t offset, std::string_view expected)
{
    return offset + expected.size() <= size() && text(offset, offset + expected.size()) == expected;
}

QuotationMark SecretValueReader::quotation_mark(std::size_t offset)
{
    return offset < size() ? quotation_mark(offset, at(offset)) : QuotationMark {};
}

QuotationMark SecretValueReader::quotation_mark(std::size_t offset, char byte)
{
    if (is_quotation_mark(byte))
        return { 1, byte, QuoteForm::Plain };
    if (byte != '\\' && byte != '%' && byte != '&')
        return {};
    if (byte == '\\') {
        auto end = offset + 1;
        while (end < size() && at(end) == '\\')
            ++end;
        if (end < size() && m_line[end] == '"') // The byte the loop stopped at.
            return { end + 1 - offset, '"', QuoteForm::Backslashed };
    }
    auto const escaped = escaped_byte(offset, byte);
    if (escaped.length == 0 || !is_quotation_mark(escaped.byte))
        return {};
    auto const form = byte == '%' ? QuoteForm::Percent : byte == '&' ? QuoteForm::Entity : QuoteForm::Unicode;
    return { escaped.length, escaped.byte, form };
}

SecretValue SecretValueReader::read_value(std::size_t offset, ValueEnd value_end)
{
    auto const first = offset < size() ? at(offset) : '\0';
    auto const quote = may_start_quotation_mark(first) ? quotation_mark(offset, first) : QuotationMark {};
    auto const begin = offset + quote.length;
    switch (quote.form) {
    case QuoteForm::Plain: {
        auto const end = closing_mark(begin, quote.mark);
        return { begin, end, end < size() ? end + 1 : end };
    }
    case QuoteForm::Backslashed: {
        // Escaped once or more: the value ends at the next quotation mark, whatever escapes it.
        auto const& mark = next_double_quote(begin);
        auto const end = std::max(begin, mark.found < size() ? mark.escapes_start : mark.found);
        return { begin, end, mark.found < size() ? mark.found + 1 : mark.found };
    }
    case QuoteForm::Percent: {
        auto const& closing = next_percent_quote(begin);
        if (closing.found < size() && closing.mark.mark != quote.mark)
            return { begin, size(), size() }; // "%22it%27s…": where it closes is not known.
        return { begin, closing.found, closing.found + closing.mark.length };
    }
    case QuoteForm::Unicode:
    case QuoteForm::Entity:
        return read_escaped_quoted(begin, quote);
    case QuoteForm::None:
        break;
    }
    if (value_end == ValueEnd::Element) {
        auto const end = syntax_end(offset, value_end, size());
        return { offset, end, end };
    }
    if (value_end == ValueEnd::Field) {
        auto const end = record_element_end(offset, value_end, size());
        return { offset, end, end };
    }
    // A value that would start at white space is empty; asking for its run would forget the one the keys are in.
    bool const past_ascii = static_cast<unsigned char>(first) >= 0x80;
    if (offset < size() && (is_ascii_whitespace(first) || (past_ascii && unicode_whitespace_length(offset) > 0)))
        return { offset, offset, offset };
    auto const& run = run_at(offset);
    auto end = offset <= run.closing_mark ? run.closing_mark : run.found;
    if (ends_as_record_element(value_end))
        end = record_element_end(offset, value_end, end);
    else if (value_end != ValueEnd::Whitespace)
        end = syntax_end(offset, value_end, end);
    return { offset, end, end, end == run.found && offset >= run.plain_from };
}

std::size_t SecretValueReader::record_element_end(std::size_t offset, ValueEnd value_end, std::size_t limit)
{
    // Only the first place the record may go on is looked at, so that each value asks one search: a bracket of
    // another record there leaves the end unknown.
    auto const found = next_record_mark(offset);
    if (found >= limit)
        return limit;
    auto const byte = at(found);
    auto const closing = closing_bracket_of(value_end);
    return byte == ',' || closing == '\0' || byte == closing ? found : limit;
}

std::size_t SecretValueReader::next_record_mark(std::size_t offset)
{
    return m_record_marks
        .find(m_order, offset,
              [&](std::size_t from, std::size_t limit) {
                  limit = std::min(limit, size());
                  auto end = from;
                  while (true) {
                      end = skip_while(end, [](char c) { return !record_marks[static_cast<unsigned char>(c)]; }, limit);
                      if (end >= limit)
                          break;
                      // The search read the mark; what follows it is read once more at most, by this mark alone.
                      bool const goes_on = m_line[end] == ',' ? field_name_follows(end + 1) : record_goes_on_after(end + 1);
                      if (goes_on)
                          break;
                      ++end;
                  }
                  return Reach { from, end };
              })
        .found;
}

// After a comma: blanks, then the next field's name and its '=' or ':' ("a=1, b=2"), or a JSON name (", \"b\": 2").
bool SecretValueReader::field_name_follows(std::size_t offset)
{
    auto at_name = offset;
    while (at_name < size() && is_blank(at(at_name)))
        ++at_name;
    bool const quoted = at_name < size() && m_line[at_name] == '"'; // The byte the loop stopped at.
    auto end = quoted ? at_name + 1 : at_name;
    auto const name_start = end;
    while (end < size() && is_field_name_character(at(end)))
        ++end;
    if (end == name_start || end >= size())
        return false;
    if (quoted) {
        if (m_line[end] != '"') // The byte the loop stopped at.
            return false;
        ++end;
    }
    while (end < size() && is_blank(at(end)))
        ++end;
    if (end >= size())
        return false;
    auto const separator = m_line[end]; // The byte the loop stopped at.
    return separator == ':' || (!quoted && separator == '=');
}

// After a closing bracket: the line's end, white space, ',', ';' or another closing bracket.
bool SecretValueReader::record_goes_on_after(std::size_t offset)
{
    if (offset >= size())
        return true;
    auto const byte = at(offset);
    return is_ascii_whitespace(byte) || byte == ',' || byte == ';' || is_closing_bracket(byte);
}

std::size_t SecretValueReader::syntax_end(std::size_t offset, ValueEnd value_end, std::size_t limit)
{
    // Only the first syntax byte is looked at, so that each value asks one search: a byte the key's syntax does not
    // end the value at leaves the end unknown.
    auto const found = next_syntax(offset);
    return found < limit && ends_value(at(found), value_end) ? found : limit;
}

// A value after "\u0022" or "&quot;" ends at the same mark written the same way. Anything else that may end a
// value or start an escape coming first ("&amp;", "\u003d", ',') leaves the end unknown: the line's end.
SecretValue SecretValueReader::read_escaped_quoted(std::size_t begin, QuotationMark opening)
{
    auto const end = next_syntax(begin);
    if (end < size()) {
        auto const closing = quotation_mark(end);
        if (closing.form == opening.form && closing.mark == opening.mark)
            return { begin, end, end + closing.length };
    }
    return { begin, size(), size() };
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
    auto const& letter = m_letters.find(m_order, begin, [&](std::size_t from, std::size_t limit) {
        return Reach { from, skip_while(from, [](char c) { return !is_letter_or_digit(c); }, limit) };
    });
    return letter.found < end;
}

SecretValueReader::Run const& SecretValueReader::run_at(std::size_t offset)
{
    if (auto const* run = m_runs.answering(m_order, offset))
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
    return m_runs.remember(m_order, { { offset, end }, closing == none ? end : closing, plain_from });
}

std::size_t SecretValueReader::closing_mark(std::size_t offset, char mark)
{
    auto& reaches = mark == '"' ? m_double_quoted : m_single_quoted;
    if (auto const* reach = reaches.answering(m_order, offset))
        return reach->found;
    auto end = offset;
    while (end < size()) {
        auto const byte = at(end);
        if (byte == mark)
            break;
        end += byte == '\\' ? 2 : 1;
    }
    end = std::min(end, size());
    return reaches.remember(m_order, { offset, end }).found;
}

SecretValueReader::Mark const& SecretValueReader::next_double_quote(std::size_t offset)
{
    return m_double_quote.find(m_order, offset, [&](std::size_t from, std::size_t limit) {
        auto const end = skip_while(from, [](char c) { return c != '"'; }, limit);
        auto escapes_start = end;
        while (end < std::min(limit, size()) && escapes_start > from && at(escapes_start - 1) == '\\')
            --escapes_start;
        return Mark { { from, end }, escapes_start };
    });
}

SecretValueReader::PercentMark const& SecretValueReader::next_percent_quote(std::size_t offset)
{
    return m_percent_quote.find(m_order, offset, [&](std::size_t from, std::size_t limit) {
        limit = std::min(limit, size());
        auto end = skip_while(from, [](char c) { return c != '%'; }, limit);
        while (end < limit) {
            // The search read the '%' already.
            auto const escaped = percent_encoded(end);
            if (is_quotation_mark(escaped.byte))
                return PercentMark { { from, end }, { escaped.length, escaped.byte, QuoteForm::Percent } };
            end = skip_while(end + 1, [](char c) { return c != '%'; }, limit);
        }
        return PercentMark { { from, end }, {} };
    });
}

std::size_t SecretValueReader::next_syntax(std::size_t offset)
{
    return m_syntax
        .find(m_order, offset,
              [&](std::size_t from, std::size_t limit) {
                  return Reach { from, skip_while(
                                           from, [](char c) { return !syntax_bytes[static_cast<unsigned char>(c)]; },
                                           limit) };
              })
        .found;
}

} // namespace orvane::core
