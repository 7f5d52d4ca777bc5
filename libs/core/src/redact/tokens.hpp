// The tokens the masking reads, each cut where a rule asks for it: words, blanks, quotation marks, separators,
// brackets and the marks of syntax, each escape ("%22", "\u0022", "&quot;", "\\\"") read as the byte it stands for.
// A token is named by the offset of its first byte; none is kept beyond a few the masking looks back at.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace orvane::core::redact {

enum class Kind : std::uint8_t {
    Word,      // Letters, digits, '_' and '-': what a key's name is made of.
    Text,      // Any other run: bytes past ASCII, marks no rule reads, a backslash or '%' that escapes nothing.
    Blank,     // White space, Unicode's included.
    Quote,     // '"' or '\'' in any of its forms.
    Separator, // '=' or ':' in any of their forms, or "->".
    Open,      // '{', '[' or '('.
    Close,     // '}', ']' or ')'.
    Mark,      // One of & ; , < > ? @ / . $ #, '&' in any of its forms.
    End,       // Past the line's last byte.
};

// How a quotation mark, separator, '&' or other escape is written.
enum class Form : std::uint8_t { Plain, Backslashed, Percent, Unicode, Entity };

struct Token {
    std::uint32_t begin;
    std::uint32_t end;
    Kind kind;
    char byte; // The byte a quotation mark, separator, bracket, mark or escape stands for.
    Form form;
    bool alnum; // It holds an ASCII letter or digit, or a byte past ASCII.
};

// The bracket that closes `open` ('{', '[' or '(').
[[nodiscard]] constexpr char closing_of(char open)
{
    return open == '{' ? '}' : open == '[' ? ']' : ')';
}

// The token from `begin` to `end` (offsets below 4 GiB); the End token at a line's end.
[[nodiscard]] constexpr Token make_token(std::size_t begin, std::size_t end, Kind kind, char byte = '\0',
                                         Form form = Form::Plain, bool alnum = false)
{
    return { static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), kind, byte, form, alnum };
}

namespace token_bytes {

// The ASCII bytes every rule of the masking tells apart the same way.
constexpr bool is_ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alnum(char c)
{
    return is_ascii_letter(c) || is_ascii_digit(c);
}

constexpr bool is_ascii_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The same blanks, for a search through a string.
inline constexpr std::string_view ascii_blanks = " \t\n\v\f\r";
static_assert([] {
    for (int c = 0; c < 128; ++c) {
        if (is_ascii_blank(static_cast<char>(c)) != (ascii_blanks.find(static_cast<char>(c)) != ascii_blanks.npos))
            return false;
    }
    return true;
}());

// The kind of a token that is the byte `c` alone: a quotation mark, separator, bracket or mark written plainly; End
// for a byte that starts any other token.
inline constexpr auto lone_kinds = [] {
    std::array<Kind, 256> table {};
    table.fill(Kind::End);
    auto const take = [&table](std::string_view bytes, Kind kind) {
        for (char const c : bytes)
            table[static_cast<unsigned char>(c)] = kind;
    };
    take("\"'", Kind::Quote);
    take("=:", Kind::Separator);
    take("{[(", Kind::Open);
    take("}])", Kind::Close);
    take(";,<>?@/.$#", Kind::Mark);
    return table;
}();

// What a byte starts, besides a lone byte's token.
enum class Byte : std::uint8_t { Word, Text, Blank, High, Lone, Backslash, Percent, Amp };

inline constexpr auto classes = [] {
    std::array<Byte, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto const byte = static_cast<char>(c);
        bool const word = is_ascii_letter(byte) || is_ascii_digit(byte) || byte == '_' || byte == '-';
        bool const lone = lone_kinds[static_cast<std::size_t>(c)] != Kind::End;
        table[static_cast<std::size_t>(c)] = c >= 0x80 ? Byte::High
            : word                                     ? Byte::Word
            : is_ascii_blank(byte)                     ? Byte::Blank
            : lone                                     ? Byte::Lone
            : byte == '\\'                             ? Byte::Backslash
            : byte == '%'                              ? Byte::Percent
            : byte == '&'                              ? Byte::Amp
                                                       : Byte::Text;
    }
    return table;
}();

constexpr Byte class_of(char c)
{
    return classes[static_cast<unsigned char>(c)];
}

// Whether `c` is a byte of a word: an ASCII letter or digit, '_' or '-'.
[[nodiscard]] constexpr bool is_word_byte(char c)
{
    return class_of(c) == Byte::Word;
}

// Whether `c` is an ASCII blank, by its class: one look-up, where is_ascii_blank's compares cost a few more.
[[nodiscard]] constexpr bool is_blank_byte(char c)
{
    return class_of(c) == Byte::Blank;
}

[[nodiscard]] inline Kind lone_kind(char c)
{
    return lone_kinds[static_cast<unsigned char>(c)];
}

// Whether `a` and `b`, of one size from that of a `Block` to twice it, hold the same bytes: two blocks of each, which
// may overlap.
template <class Block>
[[nodiscard]] bool same_blocks(std::string_view a, std::string_view b)
{
    auto const last = a.size() - sizeof(Block);
    Block a_first;
    Block a_last;
    Block b_first;
    Block b_last;
    std::memcpy(&a_first, a.data(), sizeof(Block));
    std::memcpy(&a_last, a.data() + last, sizeof(Block));
    std::memcpy(&b_first, b.data(), sizeof(Block));
    std::memcpy(&b_last, b.data() + last, sizeof(Block));
    return ((a_first ^ b_first) | (a_last ^ b_last)) == 0;
}

// Whether `a` and `b` hold the same bytes. A word of 4 to 16 bytes, as most keys are, is compared in blocks, without
// the library's call: a line of keys asks it of each word.
[[nodiscard]] inline bool same_bytes(std::string_view a, std::string_view b)
{
    auto const size = a.size();
    if (size != b.size())
        return false;
    if (size >= 4 && size <= 8)
        return same_blocks<std::uint32_t>(a, b);
    if (size > 8 && size <= 16)
        return same_blocks<std::uint64_t>(a, b);
    return a == b;
}

// The character references the masking reads by name, in any letter case, and the byte each stands for; any other
// it reads by number ("&#34;", "&#x22;").
inline constexpr std::array<std::pair<std::string_view, char>, 5> named_references { {
    { "quot", '"' },
    { "apos", '\'' },
    { "equals", '=' },
    { "colon", ':' },
    { "amp", '&' },
} };

// Whether a character reference the masking reads may start with `c` after its '&': a '&' before any other byte is
// the mark itself.
inline constexpr auto reference_starts = [] {
    std::array<bool, 256> table {};
    table['#'] = true;
    for (auto const& [name, byte] : named_references) {
        table[static_cast<unsigned char>(name.front())] = true;
        table[static_cast<unsigned char>(name.front() - 'a' + 'A')] = true;
    }
    return table;
}();

[[nodiscard]] inline bool may_start_reference(char c)
{
    return reference_starts[static_cast<unsigned char>(c)];
}

// The token at `at` that starts with white space, a byte past ASCII, or a backslash or '%' that may escape; adds to
// `reads` how many bytes from `at` on it read.
[[nodiscard]] Token escaped_or_wide(std::string_view line, std::size_t at, std::size_t& reads);

// The token at `at`, a '&': a character reference the masking reads, or the mark alone; adds to `reads` how many
// bytes from `at` on it read. Apart from the other escapes: a line of references cuts little else.
[[nodiscard]] Token ampersand(std::string_view line, std::size_t at, std::size_t& reads);

} // namespace token_bytes

// The token of `line` (below 4 GiB) that starts at `at`; the End token at the line's end. Adds to `reads` the bytes
// it read: its own and the one after that ends it (counted at the line's end too), and any it read twice.
[[nodiscard]] inline Token token_at(std::string_view line, std::size_t at, std::size_t& reads)
{
    using token_bytes::Byte;
    using token_bytes::class_of;
    auto const size = line.size();
    if (at >= size)
        return make_token(size, size, Kind::End);
    auto const c = line[at];
    auto end = at + 1;
    if (auto const kind = token_bytes::lone_kind(c); kind != Kind::End) {
        ++reads;
        return make_token(at, end, kind, c);
    }
    switch (class_of(c)) {
    case Byte::Word: {
        // A map as Scala or Kotlin prints one separates by "->" ("password -> x"), as others do by '='.
        if (c == '-' && end < size && line[end] == '>') [[unlikely]]
            return make_token(at, end + 1, Kind::Separator, '=');
        while (end < size && class_of(line[end]) == Byte::Word)
            ++end;
        reads += end - at + 1;
        if (c != '-' && c != '_')
            return make_token(at, end, Kind::Word, '\0', Form::Plain, true);
        // A word of dashes and underscores holds no letter: its first bytes are read again to tell.
        auto letter = at;
        while (letter < end && (line[letter] == '-' || line[letter] == '_'))
            ++letter;
        reads += letter - at + (letter < end ? 1 : 0);
        return make_token(at, end, Kind::Word, '\0', Form::Plain, letter < end);
    }
    case Byte::Text:
        while (end < size && class_of(line[end]) == Byte::Text)
            ++end;
        reads += end - at + 1;
        return make_token(at, end, Kind::Text);
    case Byte::Blank:
        while (end < size && class_of(line[end]) == Byte::Blank)
            ++end;
        reads += end - at + 1;
        // Unicode's white space goes on the run, read once more.
        return end < size && class_of(line[end]) == Byte::High ? token_bytes::escaped_or_wide(line, at, reads)
                                                                : make_token(at, end, Kind::Blank);
    case Byte::Amp:
        return token_bytes::ampersand(line, at, reads);
    default:
        return token_bytes::escaped_or_wide(line, at, reads);
    }
}

} // namespace orvane::core::redact
