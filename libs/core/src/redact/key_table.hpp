// The masking's one table: which words are the keys of secrets and what follows each, the schemes whose
// credentials follow them, the names of the attributes that name a key, and the shapes of the secrets that need
// no key. The rows are data in key_table.cpp, the issuers' prefixes in prefixed_tokens.cpp; the rules that read them
// are in line_masker.cpp.
#pragma once

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace orvane::core::redact {

// Bytes read at once here put the first of them the lowest.
static_assert(std::endian::native == std::endian::little);

// A name holding it anywhere may be a key ("secret_key_base"); the pre-scan turns away a word without its first letter.
inline constexpr std::string_view key_infix = "key";

// Whether key_infix starts at any of the first 6 of 8 bytes (the first the lowest), in any letter case.
[[nodiscard]] constexpr bool holds_key_in(std::uint64_t bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    // A byte equal to its letter is 0 after the exclusive or; most words hold no 'k' at all.
    constexpr auto holds_zero = [](std::uint64_t x) { return ((x - ones) & ~x & ones * 0x80) != 0; };
    auto const lowered = bytes | ones * 0x20;
    auto const k = lowered ^ ones * key_infix[0];
    return holds_zero(k)
        && holds_zero(k | ((lowered >> 8) ^ ones * key_infix[1]) | ((lowered >> 16) ^ ones * key_infix[2]));
}

// Whether `word` holds "key" in any letter case. Inlined into the pre-scan, which asks it of each long word of a text
// and keeps its registers so; the rules, their code crowded enough, call holds_key_word.
[[nodiscard]] inline bool holds_key_word_inline(std::string_view word)
{
    // 8 bytes at a time, each block 6 on from the one before, the last ending with the word; a shorter word padded.
    auto const size = word.size();
    std::uint64_t bytes = 0;
    if (size < 8) {
        std::memcpy(&bytes, word.data(), size);
        return holds_key_in(bytes);
    }
    for (std::size_t at = 0;; at += 6) {
        auto const last = at + 8 >= size;
        std::memcpy(&bytes, word.data() + (last ? size - 8 : at), 8);
        if (holds_key_in(bytes))
            return true;
        if (last)
            return false;
    }
}

// The same, out of line.
[[nodiscard]] bool holds_key_word(std::string_view word);

enum class KeyKind : std::uint8_t {
    Secret,     // Its value is the secret.
    Secrets,    // A plural name ("UserTokens"): a secret only as a list; "access_tokens=2" is a count.
    Credential, // A "-key", "session": a keyboard's key or a count as often ("hot-key: F3", "session=4"); a secret
                // only when shaped like one.
    Parameter,  // "code": a secret only as a query's or a form's parameter ("?code=x&lc=1033"); "exit code=1" is prose.
    Scheme,     // "Bearer": the credentials follow it.
    Header,     // "Authorization": a scheme and its credentials follow it.
    Cookies,    // "Cookie", "Set-Cookie": every name=value pair after it is a secret.
};

struct Key {
    KeyKind kind;
    bool option; // "--accessToken": its value follows a blank, or is the next element of an argument list.
};

// For each byte, its letter's number: 0 to 25 in either case, 26 for any other byte.
inline constexpr auto letter_numbers = [] {
    std::array<std::uint8_t, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto const lower = c | 0x20;
        table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(lower >= 'a' && lower <= 'z' ? lower - 'a' : 26);
    }
    return table;
}();

// For the last two letters of a key (27 times the number of the one before the last, and the last's), which letters
// may stand before them: a bit for each. The same with "value"'s for the pre-scan of a line, which looks for both.
using LastLetters = std::array<std::uint32_t, 27 * 27>;
extern LastLetters const key_last_letters;
extern LastLetters const key_or_value_last_letters;

// A name holding one of these anywhere, lowered and without its '_' and '-', is a key ("secret_key_base",
// "privateKeyPem"); each holds "key", which turns most words away first.
inline constexpr std::array<std::string_view, 2> held_anywhere { "secretkey", "privatekey" };
inline constexpr std::size_t shortest_compound
    = std::ranges::min(held_anywhere, {}, [](std::string_view held) { return held.size(); }).size();
static_assert(
    std::ranges::all_of(held_anywhere, [](std::string_view held) { return held.find(key_infix) != held.npos; }));

// Whether a word of 3 bytes or more ends as one of a last-letters table's words, in its last three letters. Pure; any
// thread.
[[nodiscard]] inline bool ends_as_in(LastLetters const& last_letters, std::string_view word)
{
    auto const number = [word](std::size_t back) -> std::size_t {
        return letter_numbers[static_cast<unsigned char>(word[word.size() - back])];
    };
    return last_letters[number(2) * 27 + number(1)] >> number(3) & 1U;
}

// For each two bytes a word may end with (the one before the last the lower byte), whether a last-letters table holds
// a word ending with them: one look-up of a word's last two bytes turns most words away before its third. A byte
// each, not a bit, so that the look-up is one load: the rows of the letters a log's words end with stay in the cache.
using LastPairs = std::array<bool, 65536>;

extern LastPairs const key_or_value_last_pairs;

// Whether a word of 2 bytes or more may end as one of a last-pairs table's words. Pure; any thread.
[[nodiscard]] inline bool ends_as_pair_in(LastPairs const& pairs, std::string_view word)
{
    std::uint16_t pair = 0;
    std::memcpy(&pair, word.data() + word.size() - 2, sizeof pair);
    return pairs[pair];
}

// Whether a word may be a key, from its last three letters or its holding "key" ("secret_key_base"): turns most
// words of a log away before the table is read. `may_hold_k` false: the word is known to hold no 'k', and is not
// searched for "key". `in_scan`: the pre-scan's form, below. Pure; any thread.
template <bool in_scan = false>
[[nodiscard]] inline bool may_be_key(std::string_view word, bool may_hold_k = true)
{
    auto const size = word.size();
    return size >= 3
        && (ends_as_in(key_last_letters, word) || (size >= shortest_compound && may_hold_k && holds_key_word(word)));
}

// The pre-scan asks it of the long words of a log, most ending as no key or "value" does: one look-up of their last
// two letters turns them away first. Always inlined, its test for "key" too, in the registers of the pre-scan's loop.
template <>
[[nodiscard, gnu::always_inline]] inline bool may_be_key<true>(std::string_view word, bool may_hold_k)
{
    auto const size = word.size();
    return size >= 3
        && ((ends_as_pair_in(key_or_value_last_pairs, word) && ends_as_in(key_last_letters, word))
            || (size >= shortest_compound && may_hold_k && holds_key_word_inline(word)));
}

// The key a word may_be_key takes is, when it is one.
[[nodiscard]] std::optional<Key> key_in_table(std::string_view word);

// The key `word` (letters, digits, '_' and '-') is, when it is one. Always inlined: as a call, it costs the lines of
// many keys a third of a percent more. Pure; any thread.
[[nodiscard, gnu::always_inline]] inline std::optional<Key> key_named(std::string_view word)
{
    if (!may_be_key(word))
        return std::nullopt;
    return key_in_table(word);
}

// The schemes whose credentials follow them, YAML's tags among them, lower case; a value longer than any is not
// looked up.
inline constexpr std::array<std::string_view, 4> schemes { "bearer", "xbl3.0", "!!str", "!!binary" };
inline constexpr std::size_t longest_scheme
    = std::ranges::max(schemes, {}, [](std::string_view scheme) { return scheme.size(); }).size();

// Whether `word` is one of the schemes, in any letter case.
[[nodiscard]] bool is_scheme(std::string_view word);

// Whether `word` names the key of an element's attribute pair (`name="password" value="x"`, `key="…"`).
[[nodiscard]] bool names_attribute_key(std::string_view word);

// Whether `word` is an attribute of a cookie ("Path", "Max-Age"), in any letter case: no cookie of its own.
[[nodiscard]] bool is_cookie_attribute(std::string_view word);

// Whether `word` is a parameter a challenge's scheme opens with ("WWW-Authenticate: Bearer realm=\"minecraft\"", or
// "error", "scope"), in any letter case: no credentials.
[[nodiscard]] bool is_challenge_parameter(std::string_view word);

// Whether `word` is "value", in any letter case: it names a secret in some records and elements.
[[nodiscard]] inline bool is_value_word(std::string_view word)
{
    return word.size() == 5 && (word[0] | 0x20) == 'v' && equals_ignoring_ascii_case(word, "value");
}

// Whether `word` is null, true or false: a key's value so written holds no secret. Always inlined: the short path
// asks it of each value, and as a call it cost bearer_chain 2.6 instructions a byte.
[[nodiscard, gnu::always_inline]] inline bool is_json_literal(std::string_view word)
{
    return word == "null" || word == "true" || word == "false";
}

// A JSON web token's header starts so ('{"' in base64url).
inline constexpr std::string_view json_web_token_start = "eyJ";

// A token that needs no key is longer: "eyJ" and a header, or a prefix and a body.
inline constexpr std::size_t shortest_keyless = 10;

// Whether `word` may start a secret that needs no key, from its first letter and length: a token's first word (a
// JSON web token, an issuer's prefixed token), or the word before the mark of a prefix holding one ("M" of "M.C5…").
// Written out for speed; prefixed_tokens.cpp checks it against its rows. Pure; any thread.
[[nodiscard]] constexpr bool may_start_keyless(std::string_view word)
{
    auto const first = word.front();
    return (word.size() >= shortest_keyless
            && (first == 'e' || first == 'g' || first == 'x' || first == 'A' || first == 's'))
        || (word.size() == 1 && first == 'M');
}

// Whether a word may start a secret: a key, a token that needs none, or "value". Pure; any thread.
[[nodiscard]] inline bool may_name_secret(std::string_view word)
{
    return may_be_key(word) || may_start_keyless(word) || is_value_word(word);
}

// The length of a prefixed issuer's token `text` starts with, 0 for none: the issuer's prefix with its shortest body
// and alphabet (a word, or one with the issuer's marks), and a body that looks random (not hyphenated words). Adds to
// `reads` the bytes it read past `text`'s first word.
[[nodiscard]] std::size_t prefixed_token_length(std::string_view text, std::size_t& reads);

// The marks an issuer's prefix and body may hold besides '-' and '_' (Microsoft's "M.R3_BAY.-CQ…!…*…$"), and for each
// byte whether it is one.
inline constexpr std::string_view issuer_marks = ".!*$";
inline constexpr auto is_issuer_mark = [] {
    std::array<bool, 256> table {};
    for (char const mark : issuer_marks)
        table[static_cast<unsigned char>(mark)] = true;
    return table;
}();

// Whether `word`, before the byte `after` ('\0' at the line's end), starts a secret that needs no key: a JSON web
// token's header before its '.', or an escape that may stand for one ("%2E"), or an issuer's prefixed token. Pure;
// any thread. Always inlined: the pre-scan asks it of each long word.
[[nodiscard, gnu::always_inline]] inline bool starts_keyless_secret(std::string_view word, char after)
{
    std::size_t past_word = 0; // A word alone: nothing past it is read.
    return may_start_keyless(word)
        && ((word.starts_with(json_web_token_start)
             && (after == '.' || after == '%' || after == '\\' || after == '&'))
            || prefixed_token_length(word, past_word) > 0);
}

// The bytes that may hide from the pre-scan where a secret starts, when they stand right before a word: the issuer's
// marks and the escapes' openers.
inline constexpr auto hides_word_start = [] {
    auto table = is_issuer_mark;
    table['%'] = table['\\'] = true;
    return table;
}();

// Whether the word from `word` to `end` of `text`, after a byte hides_word_start takes, lies in a secret that byte
// hides: an issuer's token whose prefix holds marks, found by a long word of its body after one of them, or a token
// that needs no key or a key right after an escape ("%22AIza…", "%22Bearer x"). Adds to `reads` the bytes it read.
// Pure; any thread.
[[nodiscard]] bool hidden_by_byte_before(std::string_view text, std::size_t word, std::size_t end, std::size_t& reads);

// Whether the word from `word` to `end` of `text` may lie in a secret the byte before it hides. Always inlined: the
// pre-scan asks it of each long word, and most take one look-up.
[[nodiscard, gnu::always_inline]] inline bool may_be_hidden(std::string_view text, std::size_t word, std::size_t end,
                                                            std::size_t& reads)
{
    return word > 0 && hides_word_start[static_cast<unsigned char>(text[word - 1])]
        && hidden_by_byte_before(text, word, end, reads);
}

// A private key printed over several lines opens with this word, its line ending with the label's end; a public key's
// or a certificate's ends otherwise.
inline constexpr std::string_view block_begin = "-----BEGIN";
inline constexpr std::string_view private_key_label_end = "PRIVATE KEY-----";
// An encrypted key in the older form names its cipher in headers, then a blank line, before its body: they keep the
// block open.
inline constexpr std::array<std::string_view, 2> private_key_headers { "Proc-Type:", "DEK-Info:" };

// Whether a value carried to the line after a key in prose looks random enough to be a secret: one run of 8 bytes
// or more holding both letters and digits.
[[nodiscard]] bool looks_random(std::string_view value);

} // namespace orvane::core::redact
