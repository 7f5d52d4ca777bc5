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

// Whether `word` is one of `words` (rows::cookie_attributes, …), in any letter case.
[[nodiscard]] bool is_one_of(std::string_view word, std::span<std::string_view const> words);

// The length of the server command at `at` whose arguments are passwords ("/login"), after the console's "issued
// server command: "; 0 if none.
[[nodiscard]] std::size_t password_command_length(std::string_view line, std::size_t at);
// The length of the token at `at` whose shape needs no key (a JSON web token, an issuer's prefixed token), 0 if none.
[[nodiscard]] std::size_t keyless_token_length(std::string_view line, std::size_t at);
// The length of the line's log prefix (its time, thread and level, or an argument's label), 0 if none.
[[nodiscard]] std::size_t log_prefix_length(std::string_view line);

// How a mark is written: itself, after one backslash ("\\\"") or three, as "\\u0022", percent-encoded once or twice
// ("%22", "%2522"), or as a reference by name, number or hex number ("&quot;", "&#34;", "&#x22;").
enum class Spelling : std::uint8_t { Plain, Backslash, Backslashes, Unicode, Percent, Percent2, Named, Decimal, Hex };

// A mark where it stands, as written.
struct alignas(4) Spelled { // Four bytes, returned in one register.
    std::uint8_t length = 0; // 0: none there.
    char mark = '\0';        // What it stands for; '\0' an escape of a byte no rule reads.
    Spelling spelling = Spelling::Plain;
    // Whether it is the mark `other` is, spelled alike: a quotation closes with the spelling that opened it.
    [[nodiscard]] bool same_as(Spelled other) const
    {
        return length > 0 && mark == other.mark && spelling == other.spelling;
    }
    // Spelled as an escape or a reference, which closes what a bare value stands in.
    [[nodiscard]] bool encoded() const { return spelling >= Spelling::Unicode; }
};
// The mark at `at` (inside the line), each escape and reference read as the byte it stands for.
[[nodiscard]] Spelled mark_at(std::string_view line, std::size_t at);

// What a mark does in a line's syntax.
enum MarkRole : std::uint8_t { quotation = 1, separation = 2, pairing = 4, token_dot = 8 };
// The mark at `at` if it plays `role`: also "=>" and "->" as separators, but not the ':' of "://" and "::".
[[nodiscard]] Spelled mark_playing(std::string_view line, std::size_t at, MarkRole role);
// The length of the white space at `at`, Unicode spaces included, 0 if none.
[[nodiscard]] std::size_t space_length(std::string_view line, std::size_t at);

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

// The rows, as data in rules.cpp, and tables derived from them by byte.
namespace rows {
using KeyRow = std::pair<std::string_view, KeyKind>; // A name's ending: lower case, letters and digits only.
using Reference = std::pair<std::string_view, char>; // A named reference, lower case, and the mark it stands for.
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
extern std::span<Reference const> const references;
// Which roles the marks each byte stands for play, and which roles a mark that starts with each byte may play.
extern std::array<std::uint8_t, 256> const mark_roles, mark_starts;
extern std::span<Issuer const> const issuers;
extern std::array<std::uint32_t, 256> const keys_by_last, issuers_by_first;
extern std::string_view const command_lead;
extern std::span<std::string_view const> const held_anywhere, cookie_attributes, attribute_key_names, kept_words,
    password_commands, log_layouts, log_levels;
} // namespace rows

// A quotation mark, a separator ('=' and ':', also "=>", "->"), a pair's mark ('&', ',', ';') at `at`, if any. Inline
// where the byte starts no mark of the role, as most do: out of line only past that.
[[nodiscard]] inline Spelled role_at(std::string_view line, std::size_t at, MarkRole role)
{
    return at < line.size() && (rows::mark_starts[static_cast<unsigned char>(line[at])] & role) != 0
        ? mark_playing(line, at, role)
        : Spelled {};
}
[[nodiscard]] inline Spelled quote_at(std::string_view line, std::size_t at) { return role_at(line, at, quotation); }
[[nodiscard]] inline Spelled separator_at(std::string_view line, std::size_t at)
{
    return role_at(line, at, separation);
}
[[nodiscard]] inline Spelled pair_mark_at(std::string_view line, std::size_t at) { return role_at(line, at, pairing); }
// Whether `found` plays `role`; a mark after backslashes only quotes.
[[nodiscard]] inline bool plays(Spelled found, MarkRole role)
{
    bool const backslashed = found.spelling == Spelling::Backslash || found.spelling == Spelling::Backslashes;
    bool const role_of_mark = (rows::mark_roles[static_cast<unsigned char>(found.mark)] & role) != 0;
    return role_of_mark && (!backslashed || role == quotation);
}

} // namespace orvane::core::redact
