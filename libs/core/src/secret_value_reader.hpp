// Reading one line for the secret masking: where the values of its keys begin and end, in time linear in the line
// whatever it holds. Every forward search remembers how far it reached, so the many keys of a run without white
// space ("token=token=…") read that run once, and a search that reaches one remembered ahead stops there; every byte
// read is counted, the measure the tests bound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace orvane::core {

// What ends a value without quotation marks, besides white space: the syntax around its key. Declared in the face,
// where a stream's masker keeps it for a key whose value is on the next line.
enum class ValueEnd : unsigned char {
    Whitespace, // Nothing else: a line of prose or a command line.
    Cookie,     // ';' between the pairs of a cookie header.
    Query,      // '&' between the parameters of a query ("?access_token=x&v=2").
    // An element of JSON, a record or a list ("{token=x}, retries=3") ends where the syntax after it goes on: at ','
    // before the next field's name and its '=' or ':' (or JSON's quoted name), or at the closing bracket of its
    // record before the line's end, white space, ',', ';' or another closing bracket. Any other of these marks is
    // part of it ("{password=a,b}c, user=steve}").
    Structure,     // Whose record's opening bracket is not known (after a comma, or a quoted key): any bracket closes.
    InBraces,      // Just after '{': only '}' closes.
    InBrackets,    // Just after '[': only ']'.
    InParentheses, // Just after '(': only ')'.
    Element,       // '<' closing an XML element ("<accessToken>x</accessToken>"); white space does not end it.
    Field,         // A record's field in parentheses ("Token(value=x y, n=1)"): as InParentheses; nor here.
};

// Whether a value ending `value_end` is an element of a record or a list.
[[nodiscard]] constexpr bool ends_as_record_element(ValueEnd value_end)
{
    return value_end == ValueEnd::Structure || value_end == ValueEnd::InBraces || value_end == ValueEnd::InBrackets
        || value_end == ValueEnd::InParentheses || value_end == ValueEnd::Field;
}

// How a quotation mark is written: itself, escaped with backslashes, percent-encoded ("%22", "%2522"), as an
// escape of a JSON string ("\u0022") or as an HTML character reference ("&quot;", "&#39;").
enum class QuoteForm : unsigned char { None, Plain, Backslashed, Percent, Unicode, Entity };

struct QuotationMark {
    std::size_t length = 0;
    char mark = '\0'; // '"' or '\''.
    QuoteForm form = QuoteForm::None;
};

// One character written as an escape: "%3D" (also encoded again as "%253D"), "\u003d", "&#61;", "&equals;".
struct EscapedByte {
    std::size_t length = 0; // 0 for none.
    char byte = '\0';      // The ASCII character it stands for.
};

struct SecretValue {
    std::size_t begin; // Past an opening quotation mark.
    std::size_t end;   // Of the value's text.
    std::size_t after; // Past the closing quotation mark; `end` when there is none.
    // Without quotation marks, running to white space or the line's end, and from `begin` on holding no quotation
    // mark, backslash, percent sign, ampersand, '<' or opening bracket: a value can start nowhere in it but end only
    // where it does.
    bool plain = false;
};

// Whether a quotation mark in one of its forms may start with `c`: itself, a backslash, '%' or '&'.
[[nodiscard]] constexpr bool may_start_quotation_mark(char c)
{
    return c == '"' || c == '\'' || c == '\\' || c == '%' || c == '&';
}

[[nodiscard]] constexpr bool is_ascii_whitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The two orders searches are asked in: for the values of the keys, along the line, and for the credentials a scheme
// or header looks for past white space, ahead of them.
enum class SearchOrder : unsigned char { AlongKeys, Ahead };

class SecretValueReader {
public:
    explicit SecretValueReader(std::string_view line) : m_line(line) { }

    [[nodiscard]] std::size_t size() const { return m_line.size(); }
    [[nodiscard]] std::size_t bytes_read() const { return m_bytes_read; }

    // Searches asked while it lives are asked ahead of the keys (a header's credentials), and remembered apart.
    class SearchingAhead {
    public:
        explicit SearchingAhead(SecretValueReader& reader) : m_reader(reader) { m_reader.m_order = SearchOrder::Ahead; }
        ~SearchingAhead() { m_reader.m_order = SearchOrder::AlongKeys; }
        SearchingAhead(SearchingAhead const&) = delete;
        SearchingAhead& operator=(SearchingAhead const&) = delete;

    private:
        SecretValueReader& m_reader;
    };

    // The byte at `offset` (below size()).
    [[nodiscard]] char at(std::size_t offset)
    {
        ++m_bytes_read;
        return m_line[offset];
    }

    // The byte at `offset` (below size()) where a search just stopped, which it counted as read.
    [[nodiscard]] char stopped_at(std::size_t offset) const { return m_line[offset]; }

    // The text in [begin, end), counted as read.
    [[nodiscard]] std::string_view text(std::size_t begin, std::size_t end)
    {
        m_bytes_read += end - begin;
        return m_line.substr(begin, end - begin);
    }

    // The first offset at or after `offset` and before `limit` whose byte fails `keep` (`limit` when none): the long
    // scans' loop, with each byte it looks at counted once.
    template <class Keep>
    [[nodiscard]] std::size_t skip_while(std::size_t offset, Keep keep, std::size_t limit = std::string_view::npos)
    {
        limit = std::min(limit, m_line.size());
        auto end = offset;
        while (end < limit && keep(m_line[end]))
            ++end;
        m_bytes_read += end - offset + (end < limit ? 1 : 0);
        return end;
    }

    // The first run of bytes that `name_byte` keeps at or after `offset`, as [begin, end); both size() when none.
    // The scan for names' loop: each byte it passes counted once.
    template <class NameByte>
    [[nodiscard]] std::pair<std::size_t, std::size_t> next_run(std::size_t offset, NameByte name_byte)
    {
        auto const size = m_line.size();
        auto begin = offset;
        while (begin < size && !name_byte(m_line[begin]))
            ++begin;
        auto end = begin;
        while (end < size && name_byte(m_line[end]))
            ++end;
        m_bytes_read += end - offset + (end < size ? 1 : 0);
        return { begin, end };
    }

    // The length of the white space character at `offset` (Unicode white space in UTF-8), 0 for none.
    [[nodiscard]] std::size_t whitespace_length(std::size_t offset)
    {
        auto const byte = at(offset);
        if (static_cast<unsigned char>(byte) < 0x80)
            return is_ascii_whitespace(byte) ? 1 : 0;
        return unicode_whitespace_length(offset);
    }

    // Past the white space at `offset`.
    [[nodiscard]] std::size_t skip_whitespace(std::size_t offset)
    {
        while (offset < size()) {
            auto const length = whitespace_length(offset);
            if (length == 0)
                break;
            offset += length;
        }
        return offset;
    }

    // skip_whitespace, remembered: the values of many keys can end at one place ("Authorization=Authorization=…"),
    // and each looks past it for credentials.
    [[nodiscard]] std::size_t skip_whitespace_after_value(std::size_t offset);

    // The escape of one ASCII character at `offset`, whose byte `byte` the caller read, percent-encoded (once or
    // more), as "\uXXXX" or as an HTML character reference; none when there is none. Asked at one offset again, it
    // answers without reading.
    [[nodiscard]] EscapedByte escaped_byte(std::size_t offset, char byte);

    // The quotation mark at `offset` in any of its forms: '"' after backslashes (JSON inside a JSON string, escaped
    // once or more), '"' or '\'' escaped otherwise; length 0 for none. The second form takes the byte at `offset`,
    // which the caller read.
    [[nodiscard]] QuotationMark quotation_mark(std::size_t offset);
    [[nodiscard]] QuotationMark quotation_mark(std::size_t offset, char byte);

    // The value at `offset`. A quoted one runs to its closing quotation mark: the same mark (a backslash escaping
    // the next byte), after a mark escaped with backslashes the next '"', after a percent-encoded one the next
    // percent-encoded mark, and after a "\u0022" or "&quot;" one the next such mark when no other escape or syntax
    // comes first. Without one, or when the closing mark cannot be told, it runs to the line's end (a line cut short
    // still holds a secret). Any other runs to white space or the line's end, or where `value_end` ends it first when
    // that is the first syntax after it; a quotation mark in it is part of it, unless nothing but marks without a
    // letter or digit follows it in the run ("'Bearer X' -v" keeps its closing mark). An element's text runs to where
    // its syntax ends it when that is the first syntax after it, a record's field to where its record goes on; else
    // each to the line's end.
    [[nodiscard]] SecretValue read_value(std::size_t offset, ValueEnd value_end = ValueEnd::Whitespace);

    // The offset of the quotation mark `mark` that closes a quoted value from `offset` on (a backslash escaping the
    // next byte), or size() when none does.
    [[nodiscard]] std::size_t closing_quotation_mark(std::size_t offset, char mark) { return closing_mark(offset, mark); }

    // The offset of the bracket closing the '[' or '{' at `open` (nested ones and quoted text skipped), or size()
    // when none does or when it cannot be told without reading again.
    [[nodiscard]] std::size_t closing_bracket(std::size_t open);

    // Whether [begin, end) holds an ASCII letter or digit or a byte past ASCII (a letter in any script).
    [[nodiscard]] bool holds_letter_or_digit(std::size_t begin, std::size_t end);

private:
    // A forward search's last answer: nothing it looks for lies in [from, found), so a search from anywhere in
    // [from, found] finds `found` again without reading.
    struct Reach {
        std::size_t from = 1;
        std::size_t found = 0;
        [[nodiscard]] bool answers(std::size_t offset) const { return from <= offset && offset <= found; }
    };

    // A run up to white space, and where the marks after its last letter or digit start: the first quotation mark
    // (with its backslashes) after it, the run's end when there is none.
    struct Run : Reach {
        std::size_t closing_mark = 0;
        std::size_t plain_from = 0; // After the last mark that may open a quotation, an escape, brackets or an element.
    };

    // A quotation mark's search also keeps where the backslashes before the mark start.
    struct Mark : Reach {
        std::size_t escapes_start = 0;
    };

    // A percent-encoded quotation mark's search also keeps the mark it found.
    struct PercentMark : Reach {
        QuotationMark mark;
    };

    // A bracket's search also keeps whether quoted text inside held an opening bracket of its kind.
    struct Bracket : Reach {
        bool brackets_in_quotes = false;
    };

    // A search's last answer in each order it is asked in. Alone, the keys' answer would be forgotten at every
    // turn of a credentials' search ahead ("Authorization=token=%22x%22…" repeated, then " %22…"), and its
    // stretch read again. An order that takes the other's answer keeps it as its own, so the keys reaching the
    // stretch a search ahead read keep its answer when the next search ahead goes on.
    template <class Answer>
    struct PerOrder {
        std::array<Answer, 2> answers {};

        [[nodiscard]] Answer const* answering(SearchOrder order, std::size_t offset)
        {
            auto& own = answers[static_cast<std::size_t>(order)];
            auto const& other = answers[1 - static_cast<std::size_t>(order)];
            if (own.answers(offset))
                return &own;
            if (!other.answers(offset))
                return nullptr;
            own = other;
            return &own;
        }

        Answer const& remember(SearchOrder order, Answer const& answer)
        {
            auto& slot = answers[static_cast<std::size_t>(order)];
            slot = answer;
            return slot;
        }

        // The answer from `offset` of a search for the first offset where something holds: a remembered one, or
        // `search(offset, limit)` (an Answer from `offset`), which reads no further than the start of an answer
        // ahead. Reaching that start without finding, the answer ahead is this one's too: the keys' order never reads
        // again what the credentials' read ahead of it.
        template <class Search>
        Answer const& find(SearchOrder order, std::size_t offset, Search search)
        {
            if (auto const* answer = answering(order, offset))
                return *answer;
            Answer const* ahead = nullptr;
            for (auto const& answer : answers) {
                if (answer.from > offset && answer.from <= answer.found && (!ahead || answer.from < ahead->from))
                    ahead = &answer;
            }
            auto answer = search(offset, ahead ? ahead->from : std::string_view::npos);
            if (ahead && answer.found == ahead->from) {
                answer = *ahead;
                answer.from = offset;
            }
            return remember(order, answer);
        }
    };

    [[nodiscard]] std::size_t unicode_whitespace_length(std::size_t offset);
    [[nodiscard]] EscapedByte read_escaped_byte(std::size_t offset, char byte);
    [[nodiscard]] EscapedByte percent_encoded(std::size_t offset);
    [[nodiscard]] EscapedByte unicode_escaped(std::size_t offset);
    [[nodiscard]] EscapedByte character_reference(std::size_t offset);
    [[nodiscard]] bool holds_text(std::size_t offset, std::string_view text);
    [[nodiscard]] SecretValue read_escaped_quoted(std::size_t begin, QuotationMark opening);
    // The first syntax byte from `offset` on when it is before `limit` and ends a value in the syntax `value_end`;
    // `limit` otherwise.
    [[nodiscard]] std::size_t syntax_end(std::size_t offset, ValueEnd value_end, std::size_t limit);
    // Where a record's element from `offset` ends (ValueEnd::Structure and the like): at ',' before the next field,
    // or at its record's closing bracket; `limit` when that is not before it.
    [[nodiscard]] std::size_t record_element_end(std::size_t offset, ValueEnd value_end, std::size_t limit);
    [[nodiscard]] std::size_t next_record_mark(std::size_t offset);
    [[nodiscard]] bool field_name_follows(std::size_t offset);
    [[nodiscard]] bool record_goes_on_after(std::size_t offset);
    [[nodiscard]] Run const& run_at(std::size_t offset);
    [[nodiscard]] std::size_t closing_mark(std::size_t offset, char mark);
    [[nodiscard]] Mark const& next_double_quote(std::size_t offset);
    [[nodiscard]] PercentMark const& next_percent_quote(std::size_t offset);
    [[nodiscard]] std::size_t next_syntax(std::size_t offset);

    std::string_view m_line;
    std::size_t m_bytes_read = 0;
    SearchOrder m_order = SearchOrder::AlongKeys;
    std::size_t m_escape_offset = std::string_view::npos; // The last escaped_byte asked, and its answer.
    EscapedByte m_escape;
    PerOrder<Run> m_runs;
    PerOrder<Reach> m_after_value;
    PerOrder<Reach> m_double_quoted;
    PerOrder<Reach> m_single_quoted;
    PerOrder<Mark> m_double_quote;
    PerOrder<PercentMark> m_percent_quote;
    PerOrder<Reach> m_syntax;
    PerOrder<Reach> m_record_marks;
    Bracket m_square_bracket;
    Bracket m_curly_bracket;
    PerOrder<Reach> m_letters;
};

} // namespace orvane::core
