// The masking's rules: which names are keys and what their values are, the words and marks it knows, the shapes of
// keyless tokens and of a log line's prefix. Their rows are data in rules.cpp; lookups.cpp reads them for line_masker.
#pragma once

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace orvane::core::redact {

// What a key's value is.
enum class KeyKind : std::uint8_t {
    Secret,     // Always a secret: accessToken, password, client_secret, deviceCode.
    Secrets,    // A secret's plural: a list of them ("UserTokens":[…]); anything else is a count.
    Parameter,  // A query's or form's parameter only (?code=…&): "exit code=1" is prose.
    Credential, // A word that names a count or a state as often: its value only when shaped like a credential.
    Name,       // "key", "-key": a keyboard's or a registry's key as often; a game's resource name is none.
    Header,     // Authorization: a scheme and its credentials.
    Cookies,    // Cookie, Set-Cookie: every pair's value after it.
    Scheme,     // Bearer: the next word.
};

struct Key {
    KeyKind kind;
    bool option = false; // Written "--name": the next word is its value.
};

// The key `word` names (letters, digits, '_', '-', '.'), if any. Pure; any thread.
[[nodiscard]] std::optional<Key> key_named(std::string_view word);

// The scheme `word` is, in any letter case ("Bearer", "Basic", "XBL3.0", YAML's "!!str"), if any.
struct Scheme {
    bool rest_of_word = false; // Its credentials run to the next blank whatever marks they hold ("x=hash;token").
    bool header_only = false;  // Names credentials only in an Authorization header ("Basic", "Digest").
};
[[nodiscard]] std::optional<Scheme> scheme_named(std::string_view word);

// Whether `word` is a cookie's attribute (Path, Max-Age): no cookie of its own.
[[nodiscard]] bool is_cookie_attribute(std::string_view word);
// Whether `word` is an element's attribute that names a key (name="password", key="accessToken").
[[nodiscard]] bool names_attribute_key(std::string_view word);
// Whether `value` is one of the words a key's value is when it holds no secret (null, true, false).
[[nodiscard]] bool is_kept_word(std::string_view value);

// The length of the server command at `at` whose arguments are passwords ("/login"), after the console's "issued
// server command: "; 0 if none.
[[nodiscard]] std::size_t password_command_length(std::string_view line, std::size_t at);
// The length of the token at `at` whose shape needs no key (a JSON web token, an issuer's prefixed token), 0 if none.
[[nodiscard]] std::size_t keyless_token_length(std::string_view line, std::size_t at);
// The length of the line's log prefix (its time, thread and level, or an argument's label), 0 if none.
[[nodiscard]] std::size_t log_prefix_length(std::string_view line);

// A quotation mark, a separator or a pair's mark as written: plain, escaped, percent-encoded or as a reference.
struct alignas(4) Spelled { // Four bytes, returned in one register.
    std::uint8_t length = 0; // 0: none at that place.
    char mark = '\0';        // What it stands for.
    std::uint8_t row = 0;    // Which spelling: a quotation closes with the spelling that opened it.
};
[[nodiscard]] Spelled spelled_quote_at(std::string_view line, std::size_t at);
[[nodiscard]] Spelled spelled_separator_at(std::string_view line, std::size_t at);
[[nodiscard]] Spelled spelled_pair_mark_at(std::string_view line, std::size_t at);
[[nodiscard]] Spelled spelled_quote_ending_at(std::string_view line, std::size_t end);
// The length of the escape at `at` (%2C, \u0022, &amp;, \"), 0 if none: read as one mark.
[[nodiscard]] std::size_t escape_length(std::string_view line, std::size_t at);
// The length of the white space at `at`, Unicode spaces included, 0 if none.
[[nodiscard]] std::size_t space_length(std::string_view line, std::size_t at);
// Whether `quote_at(line, at)` is spelled as `row` is.
[[nodiscard]] bool spelled_as(std::string_view line, std::size_t at, std::uint8_t row);
[[nodiscard]] std::string_view quote_spelling(std::uint8_t row);

[[nodiscard]] constexpr bool is_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
[[nodiscard]] constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
[[nodiscard]] constexpr bool is_any_of(char c, std::string_view marks)
{
    return std::ranges::find(marks, c) != marks.end(); // Unrolled for a few marks, where a search would be called.
}

// Whether `value` looks random: one run of letters and digits (and '-', '_') with both, as a token is.
[[nodiscard]] bool looks_random(std::string_view value);

// Letters in either case and digits numbered from 1; 0 any other byte.
extern std::array<std::uint8_t, 256> const letter_numbers;

// For a name's last two bytes, by their numbers: bit n set where a third-last byte numbered n makes them a key's ending
// (a row's, a secret's plural, "key", "Bearer"). A '_', '-' or '.' among them (0) hides the letters: set so too.
extern std::array<std::uint32_t, 28 * 28> const key_endings;

// Whether `word` may be a key, told from its last three bytes, or, nine bytes or longer, from a 'k' where "secretkey"
// or "privatekey" may end: most words are none. Inline, as the scan asks it of nearly every word.
[[nodiscard]] inline bool may_be_key(std::string_view word)
{
    auto const size = word.size();
    if (size < 3)
        return false;
    auto const number = [](char c) { return letter_numbers[static_cast<unsigned char>(c)]; };
    if ((key_endings[number(word[size - 2]) * 28U + number(word[size - 1])] >> number(word[size - 3]) & 1U) != 0)
        return true;
    for (auto at = size >= 9 ? 6 : size; at < size; ++at) {
        if ((word[at] | 0x20) == 'k')
            return true;
    }
    return false;
}

// Where the run of bytes `is_member` takes from `at` ends; `at` if none.
template <class Member>
[[nodiscard]] std::size_t run_end(std::string_view line, std::size_t at, Member is_member)
{
    while (at < line.size() && is_member(line[at]))
        ++at;
    return at;
}

// A byte of a name: letters, digits, '_', '-' and '.'.
inline constexpr auto word_bytes = [] {
    std::array<bool, 256> table {};
    for (unsigned c = 0; c < 256; ++c)
        table[c] = is_alphanumeric(static_cast<char>(c)) || c == '_' || c == '-' || c == '.';
    return table;
}();
[[nodiscard]] constexpr bool is_word_byte(char c) { return word_bytes[static_cast<unsigned char>(c)]; }

// The rows, as data in rules.cpp, and which of them have each byte where it tells them apart.
namespace rows {
using KeyRow = std::pair<std::string_view, KeyKind>; // A name's ending: lower case, letters and digits only.
using Spelling = std::pair<std::string_view, char>;  // As written, lower case, and the mark it stands for.
struct Spellings {
    std::span<Spelling const> rows;
    std::array<std::array<std::uint32_t, 256>, 3> by_byte; // By their first, second and last byte.
};
// An issuer's published prefix and the body after it.
struct Issuer {
    std::string_view prefix;
    std::size_t shortest_body;
    std::size_t fixed_length = 0; // A body this long mixing letter cases or digits is random whatever its '-' and '_'.
    bool numbered = false;        // Runs of digits, then more ("xoxb-1234567890-0987654321-abc…").
    std::string_view marks = {};  // Its body's bytes besides base64url's: then any mix of cases or digits is random.
};
extern std::span<KeyRow const> const keys;
extern std::span<std::pair<std::string_view, Scheme> const> const schemes;
extern Spellings const quotes, separators, pair_marks, token_dots;
extern std::span<Issuer const> const issuers;
extern std::array<std::uint32_t, 256> const keys_by_last, issuers_by_first;
extern std::string_view const command_lead;
extern std::span<std::string_view const> const held_anywhere, cookie_attributes, attribute_key_names, kept_words,
    password_commands, log_layouts, log_levels;
} // namespace rows

// A quotation mark at `at`, a separator ('=' and ':', also "=>", "->"), a pair's mark ('&', ',', ';'), a quotation mark
// that ends just before `end`, if any. Inline where the byte has no row, as most have: out of line only past that.
[[nodiscard]] inline bool byte_has_row(rows::Spellings const& table, std::size_t side, std::string_view line,
                                       std::size_t at)
{
    return at < line.size() && table.by_byte[side][static_cast<unsigned char>(line[at])] != 0;
}
[[nodiscard]] inline Spelled quote_at(std::string_view line, std::size_t at)
{
    return byte_has_row(rows::quotes, 0, line, at) ? spelled_quote_at(line, at) : Spelled {};
}
[[nodiscard]] inline Spelled separator_at(std::string_view line, std::size_t at)
{
    return byte_has_row(rows::separators, 0, line, at) ? spelled_separator_at(line, at) : Spelled {};
}
[[nodiscard]] inline Spelled pair_mark_at(std::string_view line, std::size_t at)
{
    return byte_has_row(rows::pair_marks, 0, line, at) ? spelled_pair_mark_at(line, at) : Spelled {};
}
[[nodiscard]] inline Spelled quote_ending_at(std::string_view line, std::size_t end)
{
    return end > 0 && byte_has_row(rows::quotes, 2, line, end - 1) ? spelled_quote_ending_at(line, end) : Spelled {};
}

} // namespace orvane::core::redact
