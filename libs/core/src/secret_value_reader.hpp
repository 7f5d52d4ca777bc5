// Reading one line for the secret masking: where the values of its keys begin and end, in time linear in the line
// whatever it holds. Every forward search remembers how far it reached, so the many keys of a run without white
// space ("token=token=…") read that run once; every byte read is counted, the measure the tests bound.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace orvane::core {

// What ends a value without quotation marks: white space, or also ';' between the pairs of a cookie header.
enum class ValueEnd { Whitespace, WhitespaceOrSemicolon };

struct SecretValue {
    std::size_t begin; // Past an opening quotation mark.
    std::size_t end;   // Of the value's text.
    std::size_t after; // Past the closing quotation mark; `end` when there is none.
    // Without quotation marks, running to white space or the line's end, and from `begin` on holding no quotation
    // mark, backslash, percent sign or opening bracket: a value can start nowhere in it but end only where it does.
    bool plain = false;
};

[[nodiscard]] constexpr bool is_ascii_whitespace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

class SecretValueReader {
public:
    explicit SecretValueReader(std::string_view line) : m_line(line) { }

    [[nodiscard]] std::size_t size() const { return m_line.size(); }
    [[nodiscard]] std::size_t bytes_read() const { return m_bytes_read; }

    // The byte at `offset` (below size()).
    [[nodiscard]] char at(std::size_t offset)
    {
        ++m_bytes_read;
        return m_line[offset];
    }

    // The text in [begin, end), counted as read.
    [[nodiscard]] std::string_view text(std::size_t begin, std::size_t end)
    {
        m_bytes_read += end - begin;
        return m_line.substr(begin, end - begin);
    }

    // The first offset at or after `offset` whose byte fails `keep` (size() when none): the long scans' loop, with
    // each byte it looks at counted once.
    template <class Keep>
    [[nodiscard]] std::size_t skip_while(std::size_t offset, Keep keep)
    {
        auto end = offset;
        while (end < m_line.size() && keep(m_line[end]))
            ++end;
        m_bytes_read += end - offset + (end < m_line.size() ? 1 : 0);
        return end;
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

    // The length of the percent-encoded byte with the two hex digits `code` at `offset` ("%3D", also encoded
    // again as "%253D"), 0 for none.
    [[nodiscard]] std::size_t percent_encoded_length(std::size_t offset, std::string_view code);

    // The length of the quotation mark at `offset`: '"' or '\'', '"' after backslashes (JSON inside a JSON string,
    // escaped once or more), '"' percent-encoded (%22, %2522); 0 for none.
    [[nodiscard]] std::size_t quotation_mark_length(std::size_t offset);

    // The value at `offset`. A quoted one runs to its closing quotation mark (a backslash escaping the next byte;
    // after an escaped or percent-encoded opening mark, the next such mark), or the line's end when none follows (a
    // line cut short still holds a secret). Any other runs to `value_end` or the line's end; a quotation mark in it
    // is part of it, unless nothing but marks without a letter or digit follows it in the run ("'Bearer X' -v"
    // keeps its closing mark).
    [[nodiscard]] SecretValue read_value(std::size_t offset, ValueEnd value_end = ValueEnd::Whitespace);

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
        std::size_t plain_from = 0; // After the last quotation mark, backslash, percent sign or opening bracket.
    };

    // A quotation mark's search also keeps where the backslashes before the mark start.
    struct Mark : Reach {
        std::size_t escapes_start = 0;
    };

    // A bracket's search also keeps whether quoted text inside held an opening bracket of its kind.
    struct Bracket : Reach {
        bool brackets_in_quotes = false;
    };

    // The last two answers of a search: a scheme's credentials and the values of the keys before it take turns in
    // the same searches ("Authorization=Authorization=… x"), and one answer would be forgotten at every turn.
    template <class Answer>
    struct LastTwo {
        std::array<Answer, 2> answers {};
        std::size_t older = 0;

        [[nodiscard]] Answer const* answering(std::size_t offset) const
        {
            for (auto const& answer : answers) {
                if (answer.answers(offset))
                    return &answer;
            }
            return nullptr;
        }

        Answer const& remember(Answer const& answer)
        {
            auto& slot = answers[older];
            slot = answer;
            older = 1 - older;
            return slot;
        }
    };

    [[nodiscard]] std::size_t unicode_whitespace_length(std::size_t offset);
    [[nodiscard]] Run const& run_at(std::size_t offset);
    [[nodiscard]] std::size_t closing_mark(std::size_t offset, char mark);
    [[nodiscard]] std::size_t next_double_quote(std::size_t offset);
    [[nodiscard]] std::size_t next_percent_quote(std::size_t offset, std::size_t& length);
    [[nodiscard]] std::size_t next_byte(std::size_t offset, char byte, Reach& reach);

    std::string_view m_line;
    std::size_t m_bytes_read = 0;
    LastTwo<Run> m_runs;
    Reach m_after_value;
    Reach m_double_quoted;
    Reach m_single_quoted;
    Mark m_double_quote;
    Reach m_percent_quote;
    std::size_t m_percent_quote_length = 0;
    Reach m_semicolon;
    Bracket m_square_bracket;
    Bracket m_curly_bracket;
    LastTwo<Reach> m_letters;
};

} // namespace orvane::core
