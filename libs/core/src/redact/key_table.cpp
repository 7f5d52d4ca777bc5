#include "key_table.hpp"

#include "tokens.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <bit>

namespace orvane::core::redact {

namespace {

using token_bytes::is_ascii_digit, token_bytes::is_ascii_letter, token_bytes::is_word_byte;

struct KeyRow {
    std::string_view ending; // Lower case, without '_' or '-': "access_token", "accessToken" and "ACCESS-TOKEN" alike.
    KeyKind kind;
};

// A name ending in one of these is a key; a plural one ("UserTokens") a key of a list. A word that names a count or
// a state as often ("session=4", "auth: none") is a key of a value shaped like a credential.
constexpr std::array<KeyRow, 25> key_rows { {
    { "token", KeyKind::Secret },
    { "password", KeyKind::Secret },
    { "passwd", KeyKind::Secret },
    { "passphrase", KeyKind::Secret },
    { "secret", KeyKind::Secret },
    { "ticket", KeyKind::Secret },
    { "credential", KeyKind::Secret },
    { "devicecode", KeyKind::Secret },
    { "code", KeyKind::Parameter }, // After "devicecode": a name is read by the first row it ends with.
    { "signature", KeyKind::Parameter }, // A presigned address's ("X-Amz-Signature"); "Invalid signature" is prose.
    { "sig", KeyKind::Parameter },
    { "apikey", KeyKind::Secret },
    { "accesskey", KeyKind::Secret },
    { "privatekey", KeyKind::Secret },
    { "secretkey", KeyKind::Secret },
    { "sessionkey", KeyKind::Secret },
    { "authkey", KeyKind::Secret },
    { "webhook", KeyKind::Secret }, // A webhook's address holds the token that posts to it.
    { "webhookurl", KeyKind::Secret },
    { "session", KeyKind::Credential },
    { "sessionid", KeyKind::Credential },
    { "auth", KeyKind::Credential },
    { "credentials", KeyKind::Credential },
    { "authorization", KeyKind::Header },
    { "cookie", KeyKind::Cookies }, // "Set-Cookie" too.
} };

// Names that are keys only as they are written.
constexpr std::string_view session_option = "--session"; // "session 4 started" is prose.
constexpr std::string_view bearer = "Bearer";             // "the bearer of" is prose.
constexpr std::string_view keyboard_key = "-key";         // Or alone: "key=x", but not "translation_key".

// Issuers' published prefixes, with the shortest body after each, whether their body is digits, then more
// ("xoxb-1234567890-0987654321-abc…"), rather than one random run, the body's fixed length (0 for one that varies),
// at which a body mixing letter cases, or letters and digits, is random whatever its '-' and '_', and whether a body
// may hold an issuer's marks besides, with which one long enough is random when it mixes so.
struct PrefixRow {
    std::string_view prefix;
    std::size_t shortest_body;
    bool numbered;
    std::size_t fixed_length;
    bool marked = false;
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
// may_start_keyless, written out, tells the words that may start a token of the rows by their first byte and
// length: the first word of a JSON web token or of a prefix's token, or the word before a prefix's first mark.
static_assert([] {
    std::array<bool, 256> starts_long {};
    std::array<std::size_t, 256> head {};
    starts_long[static_cast<unsigned char>(json_web_token_start.front())] = true;
    for (auto const& row : prefix_rows) {
        auto const first = static_cast<unsigned char>(row.prefix.front());
        auto const mark = row.prefix.find_first_of(issuer_marks);
        if (mark == row.prefix.npos)
            starts_long[first] = true;
        else if (head[first] == 0 || head[first] == mark)
            head[first] = mark;
        else
            return false; // One first byte, one length.
    }
    for (std::size_t c = 0; c < 256; ++c) {
        std::array<char, shortest_keyless> bytes {};
        bytes[0] = static_cast<char>(c);
        for (std::size_t size = 1; size <= bytes.size(); ++size) {
            bool const starts = size == shortest_keyless ? starts_long[c] : size == head[c];
            if (may_start_keyless({ bytes.data(), size }) != starts)
                return false;
        }
    }
    return true;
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
// The pre-scan finds such a token by a long word of its body at most this far on ("M.C507_BAY.2.U." before the uuid).
constexpr std::size_t longest_marked_lead = 64;
// A random body holds a run this long between its '-' and '_' with letters and digits; words are shorter.
constexpr std::size_t shortest_random_run = 16;
constexpr std::size_t shortest_numbered_run = 8;

constexpr unsigned letter_number(char c)
{
    return letter_numbers[static_cast<unsigned char>(c)];
}

// Notes in `table` the word ending with `third`, `second` and `last`.
constexpr void take_ending(LastLetters& table, char third, char second, char last)
{
    table[letter_number(second) * 27 + letter_number(last)] |= 1U << letter_number(third);
}

constexpr void take_ending(LastLetters& table, std::string_view word)
{
    auto const size = word.size();
    take_ending(table, word[size - 3], word[size - 2], word[size - 1]);
}

constexpr LastPairs last_pairs_of(LastLetters const& last_letters)
{
    LastPairs pairs {};
    for (unsigned second = 0; second < 256; ++second) {
        auto const* const row = last_letters.data() + letter_numbers[second] * 27;
        if (std::all_of(row, row + 27, [](std::uint32_t thirds) { return thirds == 0; }))
            continue; // Most bytes stand before the last of no word.
        for (unsigned last = 0; last < 256; ++last)
            pairs[second | last << 8] = row[letter_numbers[last]] != 0;
    }
    return pairs;
}

// Whether the first 64 bytes of `word`, lowered and without '_' and '-', hold a compound held anywhere.
bool holds_compound(std::string_view word)
{
    std::array<char, 64> letters {};
    std::size_t size = 0;
    for (auto const c : word.substr(0, letters.size())) {
        if (c != '_' && c != '-')
            letters[size++] = ascii_lower(c);
    }
    std::string_view const held(letters.data(), size);
    return std::ranges::any_of(held_anywhere, [held](auto compound) { return held.find(compound) != held.npos; });
}

// Which rows end in each letter: a name is compared only with the rows ending in its own last letter.
constexpr auto rows_by_last_letter = [] {
    static_assert(key_rows.size() <= 32);
    std::array<std::uint32_t, 27> table {};
    for (std::size_t index = 0; index < key_rows.size(); ++index)
        table[letter_number(key_rows[index].ending.back())] |= 1U << index;
    return table;
}();

// Where `word` ends before `end` once its '_' and '-' there are left out.
std::size_t name_end(std::string_view word, std::size_t end)
{
    while (end > 0 && (word[end - 1] == '_' || word[end - 1] == '-'))
        --end;
    return end;
}

// The kind of the row the name `word` ends with before `end`, read from its end without its '_' and '-' in any
// letter case: most rows differ from it within a letter or two.
[[gnu::always_inline]] inline std::optional<KeyKind> kind_by_ending(std::string_view word, std::size_t end)
{
    end = name_end(word, end);
    if (end == 0)
        return std::nullopt;
    for (unsigned rows = rows_by_last_letter[letter_number(word[end - 1])]; rows != 0; rows &= rows - 1) {
        auto const& row = key_rows[static_cast<std::size_t>(std::countr_zero(rows))];
        auto at = end - 1; // Its last letter is the row's.
        auto index = row.ending.size() - 1;
        while (at > 0) {
            auto const c = word[--at];
            // The rows are lower-case letters: of a name's bytes, only its letters can lower to one; most are them.
            if ((c | 0x20) == row.ending[index - 1]) {
                if (--index == 0)
                    return row.kind;
            } else if (c != '_' && c != '-') {
                break;
            }
        }
    }
    return std::nullopt;
}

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

// Whether `word` is one of `names`, in any letter case.
template <std::size_t count>
bool is_one_of(std::string_view word, std::array<std::string_view, count> const& names)
{
    return std::ranges::any_of(names, [word](std::string_view name) { return equals_ignoring_ascii_case(word, name); });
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

} // namespace

bool holds_key_word(std::string_view word)
{
    return holds_key_word_inline(word);
}

constexpr LastLetters key_last_letters = [] {
    LastLetters table {};
    for (auto const& row : key_rows) {
        auto const size = row.ending.size();
        take_ending(table, row.ending);
        take_ending(table, '_', row.ending[size - 2], row.ending.back()); // "session_id", "x-token".
        if (row.kind == KeyKind::Secret) // Only a secret's name has a plural key: "versions", "options" pass.
            take_ending(table, row.ending[size - 2], row.ending.back(), 's');
    }
    for (auto const word : { session_option, bearer, keyboard_key })
        take_ending(table, word);
    return table;
}();

constexpr LastLetters key_or_value_last_letters = [] {
    auto table = key_last_letters;
    take_ending(table, "value"); // is_value_word's.
    return table;
}();


constinit LastPairs const key_or_value_last_pairs = last_pairs_of(key_or_value_last_letters);

std::optional<Key> key_named(std::string_view word)
{
    bool const option = word.starts_with("--");
    if (option && equals_ignoring_ascii_case(word, session_option))
        return Key { KeyKind::Secret, true };
    if (auto const kind = kind_by_ending(word, word.size()))
        return Key { *kind, option };
    if (word == bearer)
        return Key { KeyKind::Scheme, false };
    if ((word.size() >= keyboard_key.size()
         && equals_ignoring_ascii_case(word.substr(word.size() - keyboard_key.size()), keyboard_key))
        || equals_ignoring_ascii_case(word, keyboard_key.substr(1)))
        return Key { KeyKind::Credential, option };
    if (auto const end = name_end(word, word.size()); end > 0 && ascii_lower(word[end - 1]) == 's') {
        if (kind_by_ending(word, end - 1) == KeyKind::Secret)
            return Key { KeyKind::Secrets, option };
    }
    if (holds_key_word(word) && holds_compound(word))
        return Key { KeyKind::Secret, option };
    return std::nullopt;
}

bool is_scheme(std::string_view word)
{
    static constexpr std::array<std::string_view, 4> schemes { "bearer", "xbl3.0", "!!str", "!!binary" };
    static_assert(
        std::ranges::all_of(schemes, [](std::string_view scheme) { return scheme.size() <= longest_scheme; }));
    return is_one_of(word, schemes);
}

bool names_attribute_key(std::string_view word)
{
    static constexpr std::array<std::string_view, 3> names { "name", "key", "id" };
    return is_one_of(word, names);
}

bool is_cookie_attribute(std::string_view word)
{
    static constexpr std::array<std::string_view, 5> attributes { "path", "domain", "expires", "max-age", "samesite" };
    return is_one_of(word, attributes);
}

bool is_challenge_parameter(std::string_view word)
{
    static constexpr std::array<std::string_view, 3> parameters { "realm", "error", "scope" };
    return is_one_of(word, parameters);
}

std::size_t prefixed_token_length(std::string_view text, std::size_t& reads)
{
    // Most words start with no prefix's first letter.
    if (text.empty() || marked_bytes[static_cast<unsigned char>(text.front())] != MarkedByte::First)
        return 0;
    for (auto const& row : prefix_rows) {
        if (text.front() != row.prefix.front() || !text.starts_with(row.prefix))
            continue;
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
    }
    return 0;
}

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

bool looks_random(std::string_view value)
{
    constexpr std::size_t shortest = 8;
    return value.size() >= shortest && std::ranges::any_of(value, is_ascii_letter)
        && std::ranges::any_of(value, is_ascii_digit);
}

} // namespace orvane::core::redact
