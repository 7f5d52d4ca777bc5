#include "tokens.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace orvane::core::redact {

namespace {

using token_bytes::Byte;
using token_bytes::class_of;

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    auto const lower = ascii_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

constexpr std::uint64_t lanes = 0x0101010101010101; // One in each byte of a word of 8.

// The longest name of a character reference the masking reads, "#x0003D"; no name it reads by name is longer.
constexpr std::size_t longest_name = 7;
static_assert(std::ranges::all_of(token_bytes::named_references,
                                  [](auto const& named) { return named.first.size() <= longest_name; }));

// How many of the first `longest_name` bytes of `bytes` (the first the lowest) a character reference's name may
// hold, ASCII letters, digits and '#', before any other: read at once, where a loop asked each byte.
constexpr std::size_t name_length(std::uint64_t bytes)
{
    constexpr auto high = lanes * 0x80;
    // A byte's high bit set where its low seven bits are `first` or more: no byte carries into the next.
    constexpr auto from = [](std::uint64_t seven_bits, unsigned char first) {
        return seven_bits + lanes * (0x80 - first);
    };
    auto const low = bytes & ~high;
    auto const lower = low | lanes * 0x20;
    auto const letters = from(lower, 'a') & ~from(lower, 'z' + 1);
    auto const digits = from(low, '0') & ~from(low, '9' + 1);
    auto const hashes = ~from(low ^ lanes * '#', 1);
    auto const names = (letters | digits | hashes) & ~bytes & high;
    auto const others = (~names & high) | std::uint64_t { 0x80 } << longest_name * 8;
    return static_cast<std::size_t>(std::countr_zero(others)) / 8;
}
static_assert([] {
    for (int c = 0; c < 256; ++c) {
        auto const byte = static_cast<char>(c);
        bool const name = c < 0x80 && (token_bytes::is_ascii_alnum(byte) || byte == '#');
        auto const bytes = std::uint64_t { static_cast<unsigned char>(c) } * (lanes >> 8);
        // A name byte's run reaches the longest name; any other ends it at once, after a name byte or not.
        if (name_length(bytes) != (name ? longest_name : 0)
            || name_length(bytes << 8 | 'q') != (name ? longest_name : 1))
            return false;
    }
    return true;
}());

// A character reference the masking reads by name, with its ';', packed as eight_bytes reads it: a line's 8 bytes
// past a '&' hold it when those `mask` keeps, their letters lowered by `lower`, are `spelled`.
struct PackedName {
    std::uint64_t spelled = 0;
    std::uint64_t lower = 0;
    std::uint64_t mask = 0;
    std::size_t length = 0;
    char byte = '\0';
};

constexpr auto packed_names = [] {
    std::array<PackedName, token_bytes::named_references.size()> packed {};
    for (std::size_t index = 0; index < packed.size(); ++index) {
        auto const [name, c] = token_bytes::named_references[index];
        auto& entry = packed[index];
        for (std::size_t at = 0; at <= name.size(); ++at) {
            auto const byte = at < name.size() ? name[at] : ';';
            entry.spelled |= std::uint64_t { static_cast<unsigned char>(byte) } << at * 8;
            entry.lower |= std::uint64_t { token_bytes::is_ascii_letter(byte) ? 0x20U : 0U } << at * 8;
        }
        entry.length = name.size() + 1;
        entry.mask = (std::uint64_t { 1 } << entry.length * 8) - 1;
        entry.byte = c;
    }
    return packed;
}();
static_assert(std::ranges::all_of(packed_names, [](PackedName const& name) { return name.length < 8; }));

// The token of an escape from `begin` to `end` that stands for the ASCII byte `c`, written in `form`: the token of that
// byte, or text for any other, a letter or digit when it stands for one ("%44"). Inlined: called, it costs a line of
// references more than its compares.
[[gnu::always_inline]] inline Token escaped_token(std::size_t begin, std::size_t end, char c, Form form)
{
    if (c == '"' || c == '\'')
        return make_token(begin, end, Kind::Quote, c, form);
    if (c == '=' || c == ':')
        return make_token(begin, end, Kind::Separator, c, form);
    if (c == '&')
        return make_token(begin, end, Kind::Mark, c, form);
    return make_token(begin, end, Kind::Text, c, form, token_bytes::is_ascii_alnum(c));
}

// The 8 bytes of `line` from `at` on, the first the lowest; zeros past its end, which no name holds.
std::uint64_t eight_bytes(std::string_view line, std::size_t at)
{
    std::uint64_t bytes = 0;
    if (at + 8 <= line.size()) {
        std::memcpy(&bytes, line.data() + at, 8);
        return bytes;
    }
    for (auto index = at; index < line.size(); ++index)
        bytes |= std::uint64_t { static_cast<unsigned char>(line[index]) } << (index - at) * 8;
    return bytes;
}

// The ASCII byte a character reference by number stands for ("#34", "#x22"); -1 for none.
int numbered_byte(std::string_view name)
{
    bool const hex = name.size() > 1 && ascii_lower(name[1]) == 'x';
    auto const digits = name.substr(hex ? 2 : 1);
    unsigned code = 128;
    auto const last = digits.data() + digits.size();
    auto const [parsed_to, error] = std::from_chars(digits.data(), last, code, hex ? 16 : 10);
    return error == std::errc {} && parsed_to == last && code < 128 ? static_cast<int>(code) : -1;
}

// One ASCII character written as an escape.
struct Escaped {
    std::size_t length = 0; // 0 for none.
    char byte = '\0';
};

class Cutter {
public:
    Cutter(std::string_view line, std::size_t at) : m_line(line), m_at(at), m_reach(at + 1) { }

    // Past the last byte cutting read: an escape may look a dozen bytes past its token.
    [[nodiscard]] std::size_t reach() const { return m_reach; }

    Token cut()
    {
        switch (class_of(m_line[m_at])) {
        case Byte::Backslash:
            return backslashes();
        case Byte::Percent:
            return escaped(percent_encoded(m_at), Form::Percent);
        default:
            return blank_or_text();
        }
    }

private:
    [[nodiscard]] char byte(std::size_t at) const { return at < m_line.size() ? m_line[at] : '\0'; }

    // Notes that cutting read the bytes before `past`; noted where a read stops, not at each byte, which costs a
    // line of escapes a few hundredths of its time.
    void read_to(std::size_t past) { m_reach = std::max(m_reach, past); }

    // An escaped character becomes the token escaped_token makes; without an escape, the token's first byte alone is
    // text.
    [[nodiscard]] Token escaped(Escaped escape, Form form) const
    {
        if (escape.length == 0)
            return make_token(m_at, m_at + 1, Kind::Text, m_line[m_at]);
        return escaped_token(m_at, m_at + escape.length, escape.byte, form);
    }

    // White space (Unicode's too) merges into one blank; other bytes past ASCII are text, letters of some script.
    [[nodiscard]] Token blank_or_text()
    {
        auto end = m_at;
        while (end < m_line.size()) {
            auto const length = class_of(m_line[end]) == Byte::Blank ? 1 : whitespace_length(end);
            if (length == 0)
                break;
            end += length;
        }
        read_to(end + 1);
        if (end > m_at)
            return make_token(m_at, end, Kind::Blank);
        while (end < m_line.size() && class_of(m_line[end]) == Byte::High && whitespace_length(end) == 0)
            ++end;
        read_to(end + 1);
        return make_token(m_at, end, Kind::Text, '\0', Form::Plain, true);
    }

    // The length of Unicode's white space at `at` (a byte past ASCII), 0 for none.
    [[nodiscard]] std::size_t whitespace_length(std::size_t at)
    {
        auto const c = static_cast<unsigned char>(m_line[at]);
        // Unicode's white space starts with one of these: U+00A0, U+1680, U+2000 and on, U+3000.
        if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3)
            return 0;
        std::size_t length = 0;
        bool valid = false;
        auto const code_point = decode_utf8(m_line, at, length, valid);
        read_to(at + length + (valid ? 0 : 1)); // An invalid sequence is told at the byte after its last.
        return valid && is_unicode_whitespace(code_point) ? length : 0;
    }

    // A run of backslashes: with an odd count before a quotation mark, that mark escaped; the last one before
    // "u00XX", a JSON escape; otherwise text.
    [[nodiscard]] Token backslashes()
    {
        auto end = m_at;
        while (end < m_line.size() && m_line[end] == '\\')
            ++end;
        auto const after = byte(end);
        read_to(end + 1);
        if ((after == '"' || after == '\'') && (end - m_at) % 2 == 1)
            return make_token(m_at, end + 1, Kind::Quote, after, Form::Backslashed);
        auto const escape = unicode_escaped(end - 1);
        if (escape.length == 0)
            return make_token(m_at, end, Kind::Text);
        if (end - m_at > 1)
            return make_token(m_at, end - 1, Kind::Text);
        return escaped(escape, Form::Unicode);
    }

    // The ASCII byte the two hex digits at `at` stand for; -1 for none.
    [[nodiscard]] int hex_byte(std::size_t at)
    {
        auto const high = hex_digit(byte(at));
        auto const low = hex_digit(byte(at + 1));
        read_to(at + 2);
        return high < 0 || high >= 8 || low < 0 ? -1 : high * 16 + low;
    }

    [[nodiscard]] Escaped unicode_escaped(std::size_t at)
    {
        constexpr std::string_view lead = "u00";
        for (std::size_t index = 0; index < lead.size(); ++index) {
            if (byte(at + 1 + index) != lead[index]) {
                read_to(at + 2 + index);
                return {};
            }
        }
        auto const c = hex_byte(at + 4);
        return c < 0 ? Escaped {} : Escaped { 6, static_cast<char>(c) };
    }

    // Whether the two bytes at `at` are hex digits.
    [[nodiscard]] bool hex_digits(std::size_t at)
    {
        bool const first = hex_digit(byte(at)) >= 0;
        read_to(first ? at + 2 : at + 1);
        return first && hex_digit(byte(at + 1)) >= 0;
    }

    // "%22", also encoded again ("%2522"); three times at most.
    [[nodiscard]] Escaped percent_encoded(std::size_t at)
    {
        constexpr int max_encodings = 3;
        // "%25" is the percent sign itself, and two more digits follow it in a text encoded again.
        auto end = at + 1;
        for (int encoding = 0; encoding < max_encodings; ++encoding) {
            auto const c = hex_byte(end);
            if (c < 0)
                return {};
            end += 2;
            if (c != '%' || !hex_digits(end))
                return { end - at, static_cast<char>(c) };
        }
        return {};
    }

    std::string_view m_line;
    std::size_t m_at;
    std::size_t m_reach;
};

} // namespace

Token token_bytes::escaped_or_wide(std::string_view line, std::size_t at, std::size_t& reads)
{
    Cutter cutter(line, at);
    auto const token = cutter.cut();
    reads += std::min(cutter.reach(), line.size()) - at;
    return token;
}

Token token_bytes::ampersand(std::string_view line, std::size_t at, std::size_t& reads)
{
    auto const size = line.size();
    auto const mark = make_token(at, at + 1, Kind::Mark, '&');
    if (at + 1 >= size || !may_start_reference(line[at + 1])) {
        reads += std::min(at + 2, size) - at;
        return mark;
    }
    // A name the masking reads, its ';' included: one compare each.
    auto const bytes = eight_bytes(line, at + 1);
    for (auto const& name : packed_names) {
        if (((bytes | name.lower) & name.mask) == name.spelled) {
            reads += name.length + 1;
            return escaped_token(at, at + 1 + name.length, name.byte, Form::Entity);
        }
    }
    // Any other is read by number, to its ';'. Its first byte is a name's: it ends past it.
    auto const length = name_length(bytes);
    auto const end = at + 1 + length;
    reads += std::min(end + 1, size) - at;
    if (end >= size || line[end] != ';' || line[at + 1] != '#')
        return mark;
    auto const c = numbered_byte(line.substr(at + 1, length));
    return c < 0 ? mark : escaped_token(at, end + 1, static_cast<char>(c), Form::Entity);
}

} // namespace orvane::core::redact
