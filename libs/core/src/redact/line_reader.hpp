// Reading the tokens of one line for the masking: each cut where a rule asks, a few kept. Every search that may go
// further than a few tokens remembers how far it reached, so the many keys of one run ("token=token=…") ask it once;
// the two places that ask one in turn (a value's start and its run's rest, a header's credentials ahead of the keys)
// each keep their answer.
//
// The read bound (redaction_max_reads_per_byte), summed over what reads a byte; each place counts what it reads. A
// line is read once, or twice where masks made a value carried to it one with the words after it; then its masked
// copy, at most 4 times as long (a 14-byte mask stands for a key, a separator and a value), is read for that value
// alone.
// | what reads a byte                                                                                   | times  |
// |-----------------------------------------------------------------------------------------------------|--------|
// | the pre-scan, on to the line feed; where the masking starts, read back                              | 2      |
// | each reading of the line:                                                                           |        |
// |   the tokenizer: a token, the byte after it, an escape's look ahead, a blank or dashes read again;  | 2 x 8  |
// |   a token cut once more after a search ahead took its place                                         |        |
// |   searches keeping two answers each (letters or digits, syntax, records, masks read to their end,   | 2 x 13 |
// |   runs, '&'); the next quotation mark, one search for each of its 9 ways of writing                 | 2 x 9  |
// |   words around a key, a value's first bytes and mask, a credential's letters, a user and a          | 2 x 19 |
// |   password's first letter, blanks and a block's indicator after separators                          |        |
// |   a game's name after a "key" (66 bytes, a key and its separator each 4 bytes or more)              | 2 x 17 |
// |   a carried value's line prefix and rest, for each of its two keys                                  | 2 x 4  |
// | the masked copy: its rest and the key line's masked part and prefix (4), the tokenizer (8), its    | 4 x 31 |
// |   prefix and the words there (3), the carried value's searches (8) and words and game's name for    |        |
// |   each of its two keys (6), its rest for each (2)                                                   |        |
// So 2 + 2 x 70 + 4 x 31. It holds while each place that asks a search asks it along the line, and the tokens
// kept hold those a key's rules ask again: how the rules read, which no count checks.
#pragma once

#include "key_table.hpp"
#include "tokens.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::core::redact {

inline constexpr std::uint32_t no_token = 0xFFFF'FFFF;

// What a search does at a byte: passes it, has found it, or cuts the token it starts (an escape, a byte past ASCII,
// a mark the search asks more of) and asks of that.
enum class Step : std::uint8_t { Pass, Found, Ask };
using Steps = std::array<Step, 256>;

// A search's steps: `found` bytes found, `asked` bytes asked of their tokens, letters and digits (`alnum`) and bytes
// past ASCII (`wide`) as given; every other byte passed.
constexpr Steps steps(std::string_view found, std::string_view asked, Step alnum = Step::Pass, Step wide = Step::Pass)
{
    Steps table {};
    for (int c = 0; c < 256; ++c) {
        auto& step = table[static_cast<std::size_t>(c)];
        auto const byte = static_cast<char>(c);
        if (c >= 0x80)
            step = wide;
        else if (token_bytes::is_ascii_alnum(byte))
            step = alnum;
    }
    for (char const c : found)
        table[static_cast<unsigned char>(c)] = Step::Found;
    for (char const c : asked)
        table[static_cast<unsigned char>(c)] = Step::Ask;
    return table;
}

// Escapes start with these: what they stand for is asked of their token.
inline constexpr std::string_view escapes = "\\%&";

// A search for a letter or digit, in an escape's token too.
inline constexpr auto alnum_steps = steps("", escapes, Step::Found, Step::Ask);

// What ends a value without quotation marks, besides a blank: the syntax around its key.
enum class Syntax : std::uint8_t {
    Prose,   // Nothing else; with `pairs`, also '&' before the next "name=" ("refreshToken=x&expires=3600"), or ';'
             // before a field ("Password=x;Database=mc").
    Cookie,  // ';' between a cookie header's pairs.
    Query,   // '&' between a query's parameters.
    Element, // '<' closing an element's text; no blank ends it.
    Record,  // ',' before the next field's name and its separator, or the record's closing bracket.
    Field,   // A record's first field: as Record, but no blank ends it ("Token(value=x y, n=1)").
    Credentials, // A scheme's after a key in prose, as Prose with `pairs`: ';' is theirs ("XBL3.0 x=<hash>;<token>").
};

struct ValueEnd {
    Syntax syntax = Syntax::Prose;
    char closing = '\0'; // The record's closing bracket, '\0' when any closes it; that of a list of cookies.
    bool pairs = false;
    bool encoded = false; // Its key's separator is percent-encoded: so is the '&' that ends it.
};

// A value: its tokens from `begin` to `end`, and `after` past its closing mark (offsets of tokens).
struct Value {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t after;
    bool quoted = false;
    bool unclosed = false; // A quoted value the line's end cut.
};

class LineReader {
public:
    LineReader(std::string_view line, std::size_t& bytes_read);

    // Where the line ends: the End token.
    [[nodiscard]] std::uint32_t end() const { return m_size; }
    // The token at `token`, as kept: good until the next token is cut.
    [[nodiscard]] Token const& at(std::uint32_t token)
    {
        auto const slot = token % m_cut.size();
        return m_cut_at[slot] == token ? m_cut[slot] : cut(token);
    }
    [[nodiscard]] std::uint32_t next(std::uint32_t token) { return at(token).end; }
    // Whether the token at `token` is kept: at() answers it without cutting it.
    [[nodiscard]] bool kept(std::uint32_t token) const { return m_cut_at[token % m_cut.size()] == token; }
    // A token a walk over the line's bytes found, as cutting it there makes it: kept, and counted as cutting it reads.
    void found(Token const& token)
    {
        if (token.end - token.begin > longest_short || m_cut_at[token.begin % m_cut.size()] == token.begin)
            return;
        m_bytes_read += token.end - token.begin + 1;
        keep(token);
    }
    // Past the line's end (no_token too), a token is the End token, which no rule asks for.
    [[nodiscard]] bool is(std::uint32_t token, Kind kind, char byte = '\0')
    {
        auto const& found = at(token);
        return found.kind == kind && (byte == '\0' || found.byte == byte);
    }
    [[nodiscard]] bool is_plain(std::uint32_t token, Kind kind, char byte) { return plain(at(token), kind, byte); }
    // Whether `token` is of `kind` (and `byte`, unless none), written plain.
    [[nodiscard]] static bool plain(Token const& token, Kind kind, char byte)
    {
        return token.kind == kind && (byte == '\0' || token.byte == byte) && token.form == Form::Plain;
    }
    // The bytes from `begin` to `end`, counted as read.
    [[nodiscard]] std::string_view text(std::uint32_t begin, std::uint32_t end)
    {
        m_bytes_read += end - begin;
        return m_line.substr(begin, end - begin);
    }
    [[nodiscard]] std::uint32_t skip_blank(std::uint32_t token)
    {
        auto const& found = at(token);
        return found.kind == Kind::Blank ? found.end : token;
    }

    // The masking walks the line's tokens in order: it may look back at the last few it walked past.
    void walked(std::uint32_t token)
    {
        if (m_walked[(m_walked_count - 1) % m_walked.size()] != token)
            m_walked[m_walked_count++ % m_walked.size()] = token;
    }
    // The token `back` tokens before `token`, one of the last walked past; no_token when not known. Asked of the token
    // walked past last; a place not walked yet holds no_token.
    [[nodiscard]] std::uint32_t before(std::uint32_t token, std::size_t back) const
    {
        auto const last = m_walked_count - 1;
        return back < m_walked.size() && m_walked[last % m_walked.size()] == token
            ? m_walked[(last - back) % m_walked.size()]
            : no_token;
    }

    // Runs read while set are read ahead of the keys, and kept apart.
    void set_ahead(bool ahead) { m_order = ahead ? 1 : 0; }

    // The value at `token`: quoted to its closing mark, else to a blank or where `end` ends it first.
    [[nodiscard]] Value read_value(std::uint32_t token, ValueEnd end);
    // Where the first letter or digit from `begin` to `end` stands, or the escape that stands for one; `end` when
    // none does.
    [[nodiscard]] std::uint32_t first_alnum(std::uint32_t begin, std::uint32_t end)
    {
        return begin < end ? std::min(searched_alnum(begin), end) : end;
    }
    // Whether a mask of a whole value stands at `offset`, at most the line's end.
    [[nodiscard]] bool masked_at(std::size_t offset);
    // Whether the bytes from `begin` to `end` hold a whole mask, or an '&': remembered for each, as a line of keys
    // asks it of each value to the line's end.
    enum class Sought : std::uint8_t { Mask, Ampersand };
    [[nodiscard]] bool holds(Sought sought, std::uint32_t begin, std::uint32_t end);
    // The bracket that closes the list opening at `open`, quoted text skipped; the line's end when none does, or
    // when the list lies in another whose quoted text held brackets (where it closes is not known: mask more).
    [[nodiscard]] std::uint32_t closing_bracket(std::uint32_t open);
    // Whether a field's name and its separator follow `token`, after blanks ("a=1, b=2", ", \"b\": 2").
    [[nodiscard]] bool field_follows(std::uint32_t token);
    // The next quotation mark written as the one at `quote` (a percent-encoded one: any next percent-encoded one);
    // no_token when none follows.
    [[nodiscard]] std::uint32_t closing_quote(std::uint32_t quote);

private:
    // A forward search's answer: nothing it looks for lies from `from` to `found`.
    struct Reach {
        std::uint32_t from = 1;
        std::uint32_t found = 0;
    };
    // A search's latest answers: one for each of the two places that ask it in turn (see the file's head).
    using Reaches = std::array<Reach, 2>;

    // The run of a value from `from` up to its blank: where its last letter or digit stands, and the first quotation
    // mark after.
    struct Run {
        std::uint32_t from = 1;
        std::uint32_t blank = 0;
        std::uint32_t last_alnum = no_token;
        std::uint32_t cut = no_token;
    };

    // A longer token (a run of blanks, an endless word) is kept apart: short ones cut meanwhile never evict it.
    static constexpr std::uint32_t longest_short = 32;

    // A lone byte of syntax, most of the tokens the rules ask for, is kept here, inline, without the tokenizer's call.
    [[nodiscard]] Token const& cut(std::uint32_t token)
    {
        if (token < m_size) {
            auto const c = m_line[token];
            if (auto const kind = token_bytes::lone_kind(c); kind != Kind::End) {
                ++m_bytes_read;
                return keep(make_token(token, token + 1, kind, c));
            }
        }
        return tokenized(token);
    }
    // `token` kept as the one cut at its begin.
    Token const& keep(Token const& token)
    {
        auto const slot = token.begin % m_cut.size();
        m_cut_at[slot] = token.begin;
        return m_cut[slot] = token;
    }
    // The token the tokenizer cuts at `token`, or a long one kept.
    [[nodiscard]] Token const& tokenized(std::uint32_t token);
    // Reads on from `from` with `scan(from, limit)`, which answers the first it wants or `limit`; remembered in
    // `reaches`, where of the two the answer that ends first makes room: the keys ask on along the line.
    template <class Scan>
    std::uint32_t search(Reaches& reaches, std::uint32_t from, Scan scan);
    // The first byte from `from` up to `limit` that `steps` finds, or whose token `asked` wants; `limit` when none.
    // Only escapes hold a byte a search looks for past their first, and each starts with a byte it asks at.
    template <class Asked>
    std::uint32_t scan(std::uint32_t from, std::uint32_t limit, Steps const& steps, Asked asked);
    [[nodiscard]] bool record_goes_on(std::uint32_t token);
    [[nodiscard]] std::uint32_t searched_alnum(std::uint32_t begin);
    // Where the word at `token` that names the pair or field it starts ends; no_token when it names none. An issuer's
    // token does not: the mask that takes its place names nothing when masking again.
    [[nodiscard]] std::uint32_t name_end(std::uint32_t token)
    {
        auto const found = at(token);
        bool const names = found.kind == Kind::Word
            && (!may_start_keyless(m_line.substr(found.begin, found.end - found.begin)) || !masked_in_place(found));
        return names ? found.end : no_token;
    }
    // Whether `word` is an issuer's token and no key: the masking masks it in its place.
    [[nodiscard]] bool masked_in_place(Token const& word);
    [[nodiscard]] std::uint32_t syntax_end(std::uint32_t begin, ValueEnd end, std::uint32_t limit)
    {
        // In prose only a blank ends a value: no search.
        return end.syntax == Syntax::Prose && !end.pairs ? limit : marked_end(begin, end, limit);
    }
    // Where the first mark of the syntax around a key's value from `begin` on ends it; `limit` when none does first.
    [[nodiscard]] std::uint32_t marked_end(std::uint32_t begin, ValueEnd end, std::uint32_t limit);
    // The run `token` stands in, read once for each order.
    [[nodiscard]] Run run_at(std::uint32_t token)
    {
        auto& run = m_runs[m_order];
        if (run.from <= token && token <= run.blank)
            return run;
        // A scheme's credentials read ahead are the next key's value ("Bearer Bearer x"): that run, not read again.
        if (auto const& other = m_runs[1 - m_order]; other.from <= token && token <= other.blank)
            return run = other;
        return read_run(token);
    }
    [[nodiscard]] Run read_run(std::uint32_t token);

    std::string_view m_line;
    std::uint32_t m_size;
    std::size_t& m_bytes_read;
    std::array<Token, 256> m_cut; // Tokens cut lately, by their offset, where m_cut_at holds it.
    std::array<std::uint32_t, 256> m_cut_at;
    std::array<Token, 4> m_long;
    std::size_t m_long_next = 0;
    std::array<std::uint32_t, 8> m_walked;
    std::size_t m_walked_count = 0;
    std::size_t m_order = 0;
    Reaches m_alnum;
    std::array<Reaches, 2> m_sought; // By Sought.
    Reaches m_syntax;
    Reaches m_record;
    std::array<Run, 2> m_runs;
    // For each way of writing a quotation mark; made when a closing one is first asked for: a reader is made for each
    // line a key is found on, most ask none, and writing the ten first cost each a loop.
    std::optional<std::array<Reach, 10>> m_quotes;
    Reach m_list;
    bool m_list_quotes_brackets = false;
};

} // namespace orvane::core::redact
