// The tokens that need no key: issuers' published prefixes and the bodies that follow them.
#include "key_table.hpp"

#include "tokens.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace orvane::core::redact {

namespace {

using token_bytes::is_ascii_digit, token_bytes::is_ascii_letter, token_bytes::is_word_byte;

// An issuer's published prefix, and the body after it.
struct PrefixRow {
    std::string_view prefix;
    std::size_t shortest_body;
    bool numbered;            // Digits, then more ("xoxb-1234567890-0987654321-abc…"), rather than one random run.
    std::size_t fixed_length; // 0 for a body that varies; a body this long mixing letter cases, or letters and
                              // digits, is random whatever its '-' and '_'.
    bool marked = false;      // It may hold an issuer's marks besides; one long enough that mixes so is random.
};
constexpr std::array<PrefixRow, 17> prefix_rows { {
    { "ghp_", 20, false, 36 },
    { "gho_", 20, false, 36 },
    { "ghu_", 20, false, 36 },
    { "ghs_", 20, false, 36 },
    { "ghr_", 20, false, 36 },
    { "github_pat_", 20, false, 82 },
    { "glpat-", 20, false, 20 },
    { "xoxb-", 20, true, 0 },
    { "xoxp-", 20, true, 0 },
    { "xoxa-", 20, true, 0 },
    { "xoxr-", 20, true, 0 },
    { "xoxs-", 20, true, 0 },
    { "xoxe-", 20, true, 0 },
    { "AIza", 20, false, 35 },
    { "sk-", 20, false, 48 },
    { "M.C5", 40, false, 0, true },  // Microsoft's sign-in code: "M.C507_BAY.2.U.<uuid>".
    { "M.R3_", 40, false, 0, true }, // And its refresh token.
} };

// may_start_keyless, written out for speed, takes the first word of a JSON web token and of each row's token, or the
// word before the row's first mark.
static_assert([] {
    constexpr auto takes = [](char first, std::size_t size) {
        std::array<char, shortest_keyless> word { first };
        return may_start_keyless({ word.data(), size });
    };
    return takes(json_web_token_start.front(), shortest_keyless)
        && std::ranges::all_of(prefix_rows, [takes](PrefixRow const& row) {
               auto const mark = row.prefix.find_first_of(issuer_marks);
               return takes(row.prefix.front(), mark == row.prefix.npos ? shortest_keyless : mark);
           });
}());

// A prefix's shortest token is no shorter than may_start_keyless asks.
static_assert(std::ranges::all_of(prefix_rows, [](PrefixRow const& row) {
    return row.prefix.size() + row.shortest_body >= shortest_keyless;
}));

// What a byte is to tokens whose prefix holds marks: of their alphabet (word bytes, marks), a prefix's first, or not.
enum class MarkedByte : std::uint8_t { Other, Body, First };
constexpr auto marked_bytes = [] {
    std::array<MarkedByte, 256> table {};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = is_word_byte(static_cast<char>(c)) || is_issuer_mark[c] ? MarkedByte::Body : MarkedByte::Other;
    for (auto const& row : prefix_rows)
        table[static_cast<unsigned char>(row.prefix.front())] = MarkedByte::First;
    return table;
}();
// Which rows start with each byte: a word is compared only with the rows of its first byte, most with none.
constexpr auto rows_by_first_byte = [] {
    static_assert(prefix_rows.size() <= 32);
    std::array<std::uint32_t, 256> table {};
    for (std::size_t index = 0; index < prefix_rows.size(); ++index)
        table[static_cast<unsigned char>(prefix_rows[index].prefix.front())] |= 1U << index;
    return table;
}();
// The pre-scan finds such a token by a long word of its body at most this far on ("M.C507_BAY.2.U." before the uuid).
constexpr std::size_t longest_marked_lead = 64;
// A random body holds a run this long between its '-' and '_' with letters and digits; words are shorter.
constexpr std::size_t shortest_random_run = 16;
constexpr std::size_t shortest_numbered_run = 8;

// Whether `body` holds a run between '-' and '_' of `shortest` bytes or more, with letters and digits (or digits
// only).
bool holds_run(std::string_view body, std::size_t shortest, bool digits_only)
{
    std::size_t length = 0;
    bool letter = false;
    bool digit = false;
    for (std::size_t index = 0; index <= body.size(); ++index) {
        auto const c = index < body.size() ? body[index] : '-';
        if (c == '-' || c == '_') {
            if (length >= shortest && (digits_only ? !letter : letter && digit))
                return true;
            length = 0;
            letter = digit = false;
            continue;
        }
        ++length;
        letter |= is_ascii_letter(c);
        digit |= is_ascii_digit(c);
    }
    return false;
}

// Whether `body` holds two of lower-case letters, upper-case letters and digits.
bool mixes_cases_or_digits(std::string_view body)
{
    auto const lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto const upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    using std::ranges::any_of;
    return int { any_of(body, lower) } + int { any_of(body, upper) } + int { any_of(body, is_ascii_digit) } >= 2;
}

// Whether a prefix's first letter of `text` from `at` to `word` starts a word and a token holding the word at `word`.
// Apart: the walk back, where most words after a mark end, then saves and restores no registers.
[[gnu::noinline]] bool starts_token_holding(std::string_view text, std::size_t at, std::size_t word, std::size_t& reads)
{
    for (; at < word; ++at) {
        if (marked_bytes[static_cast<unsigned char>(text[at])] == MarkedByte::First
            && (at == 0 || !is_word_byte(text[at - 1])) && at + prefixed_token_length(text.substr(at), reads) > word)
            return true;
    }
    return false;
}

// No prefix starts another, nor is shorter than two bytes: the row whose prefix a text starts with is its only one,
// and most rows are told apart from a word by its first two bytes.
static_assert([] {
    for (auto const& row : prefix_rows) {
        if (row.prefix.size() < 2)
            return false;
        for (auto const& other : prefix_rows) {
            if (&other != &row && other.prefix.starts_with(row.prefix))
                return false;
        }
    }
    return true;
}());

// The length of the token of `row` `text` starts with, its prefix there; 0 for none. Apart, and the prefix looked for
// by its first two bytes before a call compares it whole: most words asked are turned away with no call.
[[gnu::noinline]] std::size_t token_length(std::string_view text, PrefixRow const& row, std::size_t& reads)
{
    auto end = row.prefix.size();
    while (end < text.size()
           && (is_word_byte(text[end]) || (row.marked && is_issuer_mark[static_cast<unsigned char>(text[end])])))
        ++end;
    if (row.marked) {
        reads += end + 1;
        while (text[end - 1] == '.') // A sentence's full stop.
            --end;
    }
    auto const body = text.substr(row.prefix.size(), end - row.prefix.size());
    if (body.size() >= row.shortest_body
        && (holds_run(body, shortest_random_run, false)
            || (row.numbered && holds_run(body, shortest_numbered_run, true))
            || ((body.size() == row.fixed_length || row.marked) && mixes_cases_or_digits(body))))
        return end;
    return 0;
}

} // namespace

std::size_t prefixed_token_length(std::string_view text, std::size_t& reads)
{
    // Most words start with no prefix's first letter, or not with its second after it.
    for (auto rows = text.empty() ? 0 : rows_by_first_byte[static_cast<unsigned char>(text.front())]; rows != 0;
         rows &= rows - 1) {
        auto const& row = prefix_rows[static_cast<std::size_t>(std::countr_zero(rows))];
        if (text.size() >= row.prefix.size() && text[1] == row.prefix[1] && text.starts_with(row.prefix))
            return token_length(text, row, reads);
    }
    return 0;
}

namespace {

// Whether an issuer's token whose prefix holds marks starts a few bytes before the word at `word` of `text`, and holds
// it. Adds to `reads` the bytes it read.
bool starts_marked_token_before(std::string_view text, std::size_t word, std::size_t& reads)
{
    // Back over the token's alphabet, noting a prefix's first letter: most walks meet none, and call nothing.
    auto const stop = word - std::min(word, longest_marked_lead);
    auto at = word - 1;
    bool first = false;
    for (; at > stop && marked_bytes[static_cast<unsigned char>(text[at - 1])] != MarkedByte::Other; --at)
        first |= marked_bytes[static_cast<unsigned char>(text[at - 1])] == MarkedByte::First;
    reads += word - at + 1;
    return first && starts_token_holding(text, at, word, reads);
}

// Whether the word from `word` to `end` of `text`, after an escape's first byte, starts a token that needs no key or
// is a key past the escape ("%22AIza…", "%2522xoxb-…", "\u0022Bearer"), the escape read as the line's tokens read it.
// Apart: the walk back after a mark, far more often asked, then saves and restores no registers.
[[gnu::noinline]] bool hidden_by_escape(std::string_view text, std::size_t word, std::size_t end, std::size_t& reads)
{
    auto const escape_end = token_at(text, word - 1, reads).end;
    if (escape_end <= word || escape_end >= end)
        return false;
    auto const rest = text.substr(escape_end, end - escape_end);
    return (rest.size() >= shortest_keyless && starts_keyless_secret(rest, end < text.size() ? text[end] : '\0'))
        || key_named(rest);
}

} // namespace

bool hidden_by_byte_before(std::string_view text, std::size_t word, std::size_t end, std::size_t& reads)
{
    auto const before = text[word - 1];
    if (is_issuer_mark[static_cast<unsigned char>(before)])
        return starts_marked_token_before(text, word, reads);
    return hidden_by_escape(text, word, end, reads);
}

} // namespace orvane::core::redact
