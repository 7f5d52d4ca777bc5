#include "key_table.hpp"

#include "tokens.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace orvane::core::redact {

namespace {

using token_bytes::is_ascii_digit, token_bytes::is_ascii_letter;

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
    { "code", KeyKind::Parameter },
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
// A name is read by the first row it ends with: a row ending as another does stands before it.
static_assert([] {
    for (std::size_t earlier = 0; earlier < key_rows.size(); ++earlier) {
        for (std::size_t later = earlier + 1; later < key_rows.size(); ++later) {
            if (key_rows[later].ending.ends_with(key_rows[earlier].ending))
                return false;
        }
    }
    return true;
}());

// Names that are keys only as they are written.
constexpr std::string_view session_option = "--session"; // "session 4 started" is prose.
constexpr std::string_view bearer = "Bearer";             // "the bearer of" is prose.
constexpr std::string_view keyboard_key = "-key";         // Or alone: "key=x", but not "translation_key".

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

// Of each row's ending, its first 8 letters and its last 8 (the first the lowest); of one shorter, its letters. Those
// two cover every letter of a row 16 long at most.
static_assert(std::ranges::all_of(key_rows, [](KeyRow const& row) { return row.ending.size() <= 16; }));
struct RowLetters {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

constexpr auto row_letters = [] {
    constexpr auto letters = [](std::string_view text) {
        std::uint64_t bytes = 0;
        for (std::size_t index = text.size(); index-- > 0;)
            bytes = bytes << 8 | static_cast<unsigned char>(text[index]);
        return bytes;
    };
    std::array<RowLetters, key_rows.size()> table {};
    for (std::size_t index = 0; index < key_rows.size(); ++index) {
        auto const ending = key_rows[index].ending;
        auto const last = ending.size() - std::min<std::size_t>(ending.size(), 8);
        table[index] = { letters(ending.substr(0, 8)), letters(ending.substr(last)) };
    }
    return table;
}();

// Whether `word` ends before `end` with the row's letters in any case, none split by '_' or '-': read 8 bytes at a
// time, where the word holds 8 before `end`. False may still be a match the byte loop finds. Inlined: it is asked of
// each row a name is compared with, and a call cost more than the compare.
[[gnu::always_inline]] inline bool ends_with_row(std::string_view word, std::size_t end, std::size_t row)
{
    constexpr std::uint64_t lower = 0x2020202020202020;
    auto const size = key_rows[row].ending.size();
    if (end < 8)
        return false;
    std::uint64_t last = 0;
    std::memcpy(&last, word.data() + end - 8, 8);
    if (size <= 8)
        return (last | lower) >> (64 - 8 * size) == row_letters[row].first;
    if (end < size || (last | lower) != row_letters[row].last)
        return false;
    std::uint64_t first = 0;
    std::memcpy(&first, word.data() + end - size, 8);
    return (first | lower) == row_letters[row].first;
}

// The kind of the row the name `word` ends with before `end`, read from its end without its '_' and '-' in any
// letter case: most rows differ from it within a letter or two.
[[gnu::always_inline]] inline std::optional<KeyKind> kind_by_ending(std::string_view word, std::size_t end)
{
    end = name_end(word, end);
    if (end == 0)
        return std::nullopt;
    for (unsigned rows = rows_by_last_letter[letter_number(word[end - 1])]; rows != 0; rows &= rows - 1) {
        auto const row_index = static_cast<std::size_t>(std::countr_zero(rows));
        auto const& row = key_rows[row_index];
        if (ends_with_row(word, end, row_index))
            return row.kind;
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

// Whether `word` is one of `names`, in any letter case.
template <std::size_t count>
bool is_one_of(std::string_view word, std::array<std::string_view, count> const& names)
{
    return std::ranges::any_of(names, [word](std::string_view name) { return equals_ignoring_ascii_case(word, name); });
}

} // namespace

bool holds_key_word(std::string_view word)
{
    // Most words asked are 9 to 20 bytes: three blocks at most, the last ending with the word, read without the loop's
    // registers.
    if (auto const size = word.size(); size > 8 && size <= 20) {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::memcpy(&first, word.data(), 8);
        std::memcpy(&last, word.data() + size - 8, 8);
        if (holds_key_in(first) || holds_key_in(last))
            return true;
        if (size <= 14)
            return false;
        std::uint64_t middle = 0;
        std::memcpy(&middle, word.data() + 6, 8);
        return holds_key_in(middle);
    }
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

constinit LastPairs const key_or_value_last_pairs = [] {
    LastPairs pairs {};
    for (unsigned second = 0; second < 256; ++second) {
        auto const* const row = key_or_value_last_letters.data() + letter_numbers[second] * 27;
        if (std::all_of(row, row + 27, [](std::uint32_t thirds) { return thirds == 0; }))
            continue; // Most bytes stand before the last of no word.
        for (unsigned last = 0; last < 256; ++last)
            pairs[second | last << 8] = row[letter_numbers[last]] != 0;
    }
    return pairs;
}();

namespace {

// The key `word` is when no row's ending is its own, nor it "Bearer": a keyboard's key, a secret's plural or a
// compound. Apart: the look-ups of the rows' endings, which most keys found end with, then save and restore fewer
// registers.
[[gnu::noinline]] std::optional<Key> key_not_ending_a_row(std::string_view word, bool option)
{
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

} // namespace

std::optional<Key> key_in_table(std::string_view word)
{
    bool const option = word.starts_with("--");
    if (option && equals_ignoring_ascii_case(word, session_option))
        return Key { KeyKind::Secret, true };
    if (auto const kind = kind_by_ending(word, word.size()))
        return Key { *kind, option };
    if (word == bearer)
        return Key { KeyKind::Scheme, false };
    return key_not_ending_a_row(word, option);
}

bool is_scheme(std::string_view word)
{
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

bool looks_random(std::string_view value)
{
    constexpr std::size_t shortest = 8;
    return value.size() >= shortest && std::ranges::any_of(value, is_ascii_letter)
        && std::ranges::any_of(value, is_ascii_digit);
}

} // namespace orvane::core::redact
