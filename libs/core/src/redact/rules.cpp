// The keys, schemes, attributes, commands and spellings the scanner reads: one row each, a new form is a row.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <array>
#include <bit>

namespace orvane::core::redact {

namespace {

struct KeyRow {
    std::string_view ending; // Lower case, letters and digits only: "access_token", "ACCESS-TOKEN" alike.
    KeyKind kind;
};

// A name ending in one of these is a key (the first row it ends with); a secret's plural a key of a list. "signature"
// is a presigned address's ("X-Amz-Signature"), a webhook's address holds the token that posts to it, "cookie" is
// "Set-Cookie" too.
constexpr auto secret = KeyKind::Secret;
constexpr std::array<KeyRow, 25> key_rows { {
    { "token", secret },      { "password", secret },   { "passwd", secret },         { "passphrase", secret },
    { "secret", secret },     { "ticket", secret },     { "credential", secret },     { "devicecode", secret },
    { "code", KeyKind::Parameter },                     { "signature", KeyKind::Parameter },
    { "sig", KeyKind::Parameter },                      { "apikey", secret },         { "accesskey", secret },
    { "privatekey", secret }, { "secretkey", secret },  { "sessionkey", secret },     { "authkey", secret },
    { "webhook", secret },    { "webhookurl", secret }, { "session", KeyKind::Credential },
    { "sessionid", KeyKind::Credential },               { "auth", KeyKind::Credential },
    { "credentials", KeyKind::Credential },             { "authorization", KeyKind::Header },
    { "cookie", KeyKind::Cookies },
} };
static_assert([] {
    for (std::size_t earlier = 0; earlier < key_rows.size(); ++earlier)
        for (std::size_t later = earlier + 1; later < key_rows.size(); ++later)
            if (key_rows[later].ending.ends_with(key_rows[earlier].ending))
                return false;
    return true;
}());

// Which rows end with each letter: a name is compared only with its own rows.
constexpr auto key_rows_by_last = [] {
    std::array<std::uint32_t, 256> table {};
    for (std::size_t row = 0; row < key_rows.size(); ++row)
        table[static_cast<unsigned char>(key_rows[row].ending.back())] |= 1U << row;
    return table;
}();

// Held anywhere in a name, these make it a secret's key ("secret_key_base", "AWS_SECRET_ACCESS_KEY" ends so too).
constexpr std::array<std::string_view, 2> held_anywhere { "secretkey", "privatekey" };
constexpr std::size_t longest_ending = 64; // Of a longer name, its last letters tell what it is.

struct SchemeRow {
    std::string_view name; // Lower case.
    Scheme scheme;
};
// Xbox Live's "XBL3.0 x=<user hash>;<token>" runs to the blank; YAML's tags stand before a value.
constexpr std::array<SchemeRow, 9> scheme_rows { {
    { "bearer", {} },                { "basic", { false, true } }, { "digest", { false, true } },
    { "negotiate", { false, true } }, { "ntlm", { false, true } },  { "token", { false, true } },
    { "xbl3.0", { true, false } },   { "!!str", {} },              { "!!binary", {} },
} };

constexpr std::array<std::string_view, 11> cookie_attributes { "path",    "domain",   "expires",  "max-age",
                                                               "samesite", "secure",   "httponly", "version",
                                                               "comment", "priority", "partitioned" };
constexpr std::array<std::string_view, 3> attribute_key_names { "name", "key", "id" };
constexpr std::array<std::string_view, 5> kept_words { "null", "true", "false", "nil", "undefined" };

// A dedicated server's console repeats a player's command; the login plugins' take passwords as arguments.
constexpr std::string_view command_lead = "issued server command: ";
constexpr std::array<std::string_view, 11> password_commands {
    "/login", "/l",  "/log",        "/register",  "/reg",        "/changepassword",
    "/changepass", "/changepw", "/cp", "/unregister", "/unreg",
};

struct SpellingRow {
    std::string_view text; // Compared in any letter case.
    char mark;
};
// Longest first: "\\\"" before "\"", "%2522" before "%25".
constexpr std::array<SpellingRow, 17> quote_rows { {
    { "\\u0022", '"' }, { "\\u0027", '\'' }, { "&#x22;", '"' }, { "&#x27;", '\'' }, { "&quot;", '"' },
    { "&apos;", '\'' }, { "%2522", '"' },    { "%2527", '\'' }, { "&#34;", '"' },   { "&#39;", '\'' },
    { "\\\\\\\"", '"' }, { "%22", '"' },     { "%27", '\'' },   { "\\\"", '"' },    { "\\'", '\'' },
    { "\"", '"' },      { "'", '\'' },
} };
constexpr std::array<SpellingRow, 16> separator_rows { {
    { "\\u003d", '=' }, { "\\u003a", ':' }, { "&equals;", '=' }, { "&colon;", ':' }, { "&#x3d;", '=' },
    { "&#x3a;", ':' },  { "%253d", '=' },   { "%253a", ':' },    { "&#61;", '=' },   { "&#58;", ':' },
    { "%3d", '=' },     { "%3a", ':' },     { "=>", '=' },       { "->", ':' },      { "=", '=' },
    { ":", ':' },
} };
constexpr std::array<SpellingRow, 13> pair_mark_rows { {
    { "\\u0026", '&' }, { "\\u002c", ',' }, { "\\u003b", ';' }, { "%2526", '&' }, { "%252c", ',' },
    { "%253b", ';' },   { "&amp;", '&' },   { "%26", '&' },     { "%2c", ',' },   { "%3b", ';' },
    { "&", '&' },       { ",", ',' },       { ";", ';' },
} };

// Which rows of a spelling table have each byte, in either case, `index` bytes from their start (from their end when
// `last`), and every byte where a row is shorter: most bytes of a text start no row, and few two bytes start two.
template <std::size_t count>
constexpr std::array<std::uint32_t, 256> rows_by_byte(std::array<SpellingRow, count> const& rows, std::size_t index,
                                                      bool last = false)
{
    static_assert(count <= 32);
    std::array<std::uint32_t, 256> table {};
    for (std::size_t row = 0; row < count; ++row) {
        auto const text = rows[row].text;
        for (unsigned c = 0; c < 256; ++c) {
            if (index >= text.size() || ascii_lower(static_cast<char>(c)) == text[last ? text.size() - 1 - index : index])
                table[c] |= 1U << row;
        }
    }
    return table;
}
constexpr std::array quote_starts { rows_by_byte(quote_rows, 0), rows_by_byte(quote_rows, 1) };
constexpr auto quote_ends = rows_by_byte(quote_rows, 0, true);
constexpr std::array separator_starts { rows_by_byte(separator_rows, 0), rows_by_byte(separator_rows, 1) };
constexpr std::array pair_mark_starts { rows_by_byte(pair_mark_rows, 0), rows_by_byte(pair_mark_rows, 1) };

bool spelled_at(std::string_view line, std::size_t at, std::string_view text)
{
    if (line.size() - at < text.size())
        return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (ascii_lower(line[at + index]) != text[index])
            return false;
    }
    return true;
}

template <auto const& rows, auto const& starts>
Spelled first_spelled(std::string_view line, std::size_t at)
{
    auto candidates = at < line.size() ? starts[0][static_cast<unsigned char>(line[at])] : 0;
    if ((candidates & (candidates - 1)) != 0) // Rows that start alike: their second byte tells most apart.
        candidates &= starts[1][at + 1 < line.size() ? static_cast<unsigned char>(line[at + 1]) : 0];
    for (; candidates != 0; candidates &= candidates - 1) {
        auto const row = static_cast<std::size_t>(std::countr_zero(candidates));
        auto const text = rows[row].text; // Its first byte is the table's.
        if (spelled_at(line, at + 1, std::string_view(text.data() + 1, text.size() - 1)))
            return { static_cast<std::uint8_t>(text.size()), rows[row].mark, static_cast<std::uint8_t>(row) };
    }
    return {};
}

// Whether the letters and digits of `name`, lowered, end with `ending`: "ACCESS-TOKEN" and "access_token" as "token".
bool ends_as(std::string_view name, std::string_view ending)
{
    auto index = ending.size();
    for (auto at = name.size(); index > 0 && at > 0;) {
        char const c = name[--at];
        if ((c | 0x20) == ending[index - 1]) // A letter or digit, lowered; no separator matches.
            --index;
        else if (is_alphanumeric(c))
            return false;
    }
    return index == 0;
}

// Whether the letters and digits of `name`, lowered, hold `text` anywhere: a start of the name ends as it.
bool holds_as(std::string_view name, std::string_view text)
{
    for (auto end = name.size(); end >= text.size(); --end) {
        if ((name[end - 1] | 0x20) == text.back() && ends_as(name.substr(0, end), text))
            return true;
    }
    return false;
}

template <std::size_t count>
bool is_one_of(std::string_view word, std::array<std::string_view, count> const& words)
{
    return std::ranges::any_of(words, [word](std::string_view row) { return equals_ignoring_ascii_case(word, row); });
}

bool is_hex(char c) { return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f'); }

} // namespace

constexpr std::array<std::uint8_t, 256> letter_numbers = [] {
    std::array<std::uint8_t, 256> table {};
    for (unsigned c = 0; c < 256; ++c) {
        auto const lower = ascii_lower(static_cast<char>(c));
        table[c] = static_cast<std::uint8_t>(lower >= 'a' && lower <= 'z' ? lower - 'a' + 1 : is_ascii_digit(lower) ? 27 : 0);
    }
    return table;
}();

constexpr std::array<std::uint32_t, 28 * 28> key_endings = [] {
    std::array<std::uint32_t, 28 * 28> table {};
    std::array<bool, 28> last_letters {};
    auto const add = [&](char third, char second, char last) {
        auto const number = [](char c) { return letter_numbers[static_cast<unsigned char>(c)]; };
        table[number(second) * 28U + number(last)] |= 1U << number(third) | 1U; // Bit 0: "session_id".
        last_letters[number(last)] = true;
    };
    for (auto const& row : key_rows) {
        auto const size = row.ending.size();
        add(row.ending[size - 3], row.ending[size - 2], row.ending[size - 1]);
        add(row.ending[size - 2], row.ending[size - 1], 's');
    }
    add('k', 'e', 'y');
    add('r', 'e', 'r');
    for (std::size_t number = 0; number < 28; ++number) {
        table[number * 28] = ~0U; // "token_", "token.".
        if (last_letters[number])
            table[number] = ~0U; // "tok_n": the letter before the mark is the one before last.
    }
    return table;
}();

std::optional<Key> key_named(std::string_view word)
{
    bool const option = word.starts_with("--");
    while (word.starts_with('-'))
        word.remove_prefix(1);
    while (!word.empty() && (word.back() == '.' || word.back() == '-' || word.back() == '_'))
        word.remove_suffix(1);
    if (word.empty())
        return std::nullopt;
    if (word == "Bearer")
        return Key { KeyKind::Scheme, false };
    if (option && equals_ignoring_ascii_case(word, "session")) // "session 4 started" is prose.
        return Key { KeyKind::Secret, true };
    auto const name = word.substr(word.size() - std::min(word.size(), longest_ending));
    auto const last = ascii_lower(name.back());
    for (auto rows = key_rows_by_last[static_cast<unsigned char>(last)]; rows != 0; rows &= rows - 1) {
        auto const& row = key_rows[static_cast<std::size_t>(std::countr_zero(rows))];
        if (ends_as(name, row.ending))
            return Key { row.kind, option };
    }
    // A keyboard's key ("hot-key: F3") or "key" alone: a credential only by its value's shape.
    if (equals_ignoring_ascii_case(word, "key")
        || (word.size() > 4 && equals_ignoring_ascii_case(word.substr(word.size() - 4), "-key")))
        return Key { KeyKind::Name, option };
    if (last == 's') {
        auto const singular = key_named(word.substr(0, word.size() - 1));
        if (singular && singular->kind == KeyKind::Secret && !singular->option)
            return Key { KeyKind::Secrets, option };
    }
    if (std::ranges::any_of(held_anywhere, [name](std::string_view held) { return holds_as(name, held); }))
        return Key { KeyKind::Secret, option };
    return std::nullopt;
}

std::optional<Scheme> scheme_named(std::string_view word)
{
    for (auto const& row : scheme_rows) {
        if (equals_ignoring_ascii_case(word, row.name))
            return row.scheme;
    }
    return std::nullopt;
}

bool looks_random(std::string_view value)
{
    constexpr std::size_t shortest = 8;
    return value.size() >= shortest && std::ranges::all_of(value, [](char c) { return is_word_byte(c) && c != '.'; })
        && std::ranges::any_of(value, is_ascii_letter) && std::ranges::any_of(value, is_ascii_digit);
}

bool is_cookie_attribute(std::string_view word) { return is_one_of(word, cookie_attributes); }

bool names_attribute_key(std::string_view word) { return is_one_of(word, attribute_key_names); }

bool is_kept_word(std::string_view value)
{
    while (!value.empty() && (value.back() == '.' || value.back() == ','))
        value.remove_suffix(1);
    return is_one_of(value, kept_words);
}

std::size_t password_command_length(std::string_view line, std::size_t at)
{
    if (at < command_lead.size() || line.substr(at - command_lead.size(), command_lead.size()) != command_lead)
        return 0;
    for (auto const command : password_commands) {
        auto const end = at + command.size();
        if (spelled_at(line, at, command) && (end == line.size() || line[end] == ' '))
            return command.size();
    }
    return 0;
}

Spelled quote_at(std::string_view line, std::size_t at) { return first_spelled<quote_rows, quote_starts>(line, at); }

Spelled separator_at(std::string_view line, std::size_t at)
{
    auto const found = first_spelled<separator_rows, separator_starts>(line, at);
    auto const after = at + found.length;
    // An address's "://" and a path's "::" separate no key from its value.
    if (found.length == 1 && found.mark == ':' && after < line.size() && (line[after] == '/' || line[after] == ':'))
        return {};
    return found;
}

Spelled pair_mark_at(std::string_view line, std::size_t at)
{
    return first_spelled<pair_mark_rows, pair_mark_starts>(line, at);
}

Spelled quote_ending_at(std::string_view line, std::size_t end)
{
    for (auto candidates = end > 0 ? quote_ends[static_cast<unsigned char>(line[end - 1])] : 0; candidates != 0;
         candidates &= candidates - 1) {
        auto const row = static_cast<std::size_t>(std::countr_zero(candidates));
        auto const size = quote_rows[row].text.size();
        if (end >= size && spelled_at(line, end - size, quote_rows[row].text))
            return { static_cast<std::uint8_t>(size), quote_rows[row].mark, static_cast<std::uint8_t>(row) };
    }
    return {};
}

bool spelled_as(std::string_view line, std::size_t at, std::uint8_t row)
{
    return spelled_at(line, at, quote_rows[row].text);
}

std::string_view quote_spelling(std::uint8_t row) { return quote_rows[row].text; }

std::size_t escape_length(std::string_view line, std::size_t at)
{
    auto const left = line.size() - at;
    switch (line[at]) {
    case '%':
        if (left >= 5 && line[at + 1] == '2' && line[at + 2] == '5' && is_hex(line[at + 3]) && is_hex(line[at + 4]))
            return 5;
        return left >= 3 && is_hex(line[at + 1]) && is_hex(line[at + 2]) ? 3 : 0;
    case '\\':
        if (left >= 6 && line[at + 1] == 'u' && std::all_of(line.begin() + at + 2, line.begin() + at + 6, is_hex))
            return 6;
        return left >= 2 ? 2 : 0;
    case '&':
        for (std::size_t end = at + 1; end < line.size() && end <= at + 9; ++end) {
            if (line[end] == ';')
                return end > at + 1 ? end + 1 - at : 0;
            if (!is_alphanumeric(line[end]) && !(end == at + 1 && line[end] == '#'))
                return 0;
        }
        return 0;
    default:
        return 0;
    }
}

std::size_t space_length(std::string_view line, std::size_t at)
{
    auto const byte = [line](std::size_t index) {
        return index < line.size() ? static_cast<unsigned char>(line[index]) : 0U;
    };
    auto const first = byte(at);
    if (first == ' ' || first == '\t' || first == '\r' || first == '\v' || first == '\f')
        return 1;
    if (first == 0xC2 && byte(at + 1) == 0xA0) // No-break space.
        return 2;
    auto const second = byte(at + 1);
    auto const third = byte(at + 2);
    bool const wide = (first == 0xE1 && second == 0x9A && third == 0x80)
        || (first == 0xE2 && second == 0x80 && (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF))
        || (first == 0xE2 && second == 0x81 && third == 0x9F) || (first == 0xE3 && second == 0x80 && third == 0x80);
    return wide && third >= 0x80 ? 3 : 0;
}

} // namespace orvane::core::redact
