// The look-ups in the masking's rows: key names, known words and marks, keyless tokens' shapes, log prefixes.
#include "rules.hpp"

#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

namespace orvane::core::redact {

namespace {

// A random body holds a run this long between its '-' and '_' with letters and digits (names' words are shorter), or
// of digits; a web token's header ("eyJhbGciOi…") is longer than this, its payload at least this long ("{}": "e30").
constexpr std::size_t shortest_random_run = 16, shortest_numbered_run = 8;
constexpr std::size_t shortest_token_header = 10, shortest_token_payload = 3;
// A credential's value of a word that names a count as often ("session=4") is at least this long.
constexpr std::size_t shortest_credential = 16;

unsigned byte(char c) { return static_cast<unsigned char>(c); }
bool is_base64url(char c) { return is_alphanumeric(c) || c == '-' || c == '_'; }
constexpr auto is_time_byte = [](char c) { return is_ascii_digit(c) || is_any_of(c, ":.,+-Z"); };
constexpr auto is_logger_byte = [](char c) { return is_word_byte(c) || c == '$'; };
constexpr auto is_bracketed = [](char c) { return c != '[' && c != ']'; };

// Whether `name`'s letters and digits, lowered, end with `ending` ("ACCESS-TOKEN"); one with a capital first, as a word
// of its own: after a separator or a small letter, or the whole name small ("PASS: test" is a test's result).
bool ends_as(std::string_view name, std::string_view ending)
{
    if (name.size() < ending.size()) // Most names a row is tried on are short: "key" against "appkey".
        return false;
    auto index = ending.size(), at = name.size();
    while (index > 0 && at > 0) {
        char const c = name[--at];
        if (((c ^ ending[index - 1]) & ~0x20) == 0) // A letter or digit in either case; no separator matches.
            --index;
        else if (is_alphanumeric(c))
            return false;
    }
    if (index != 0 || ending[0] >= 'a')
        return index == 0;
    auto const small = [](char c) { return c >= 'a' && c <= 'z'; };
    return at == 0 ? small(name[0]) : !is_alphanumeric(name[at - 1]) || (small(name[at - 1]) && !small(name[at]));
}

// A JSON web token: "eyJ…" header, a dot, its payload, and a signature after a dot, if any.
std::size_t web_token_length(std::string_view line, std::size_t at)
{
    auto const dot_length = [line](std::size_t end) { return role_at(line, end, token_dot).length; };
    auto const header_end = run_end(line, at, is_base64url);
    auto const first_dot = header_end - at > shortest_token_header ? dot_length(header_end) : 0;
    auto const payload = header_end + first_dot;
    auto end = first_dot == 0 ? payload : run_end(line, payload, is_base64url);
    if (end - payload < shortest_token_payload)
        return 0;
    if (auto const second_dot = dot_length(end); second_dot > 0)
        end = run_end(line, end + second_dot, is_base64url);
    return end - at;
}

// Whether `body` holds a run between '-' and '_' of `shortest` bytes or more with letters and digits (or only digits).
bool holds_run(std::string_view body, std::size_t shortest, bool digits_only)
{
    for (std::size_t begin = 0; begin < body.size();) {
        auto const end = std::min(body.find_first_of("-_", begin), body.size());
        auto const run = body.substr(begin, end - begin);
        bool const letter = std::ranges::any_of(run, is_ascii_letter);
        if (run.size() >= shortest && (digits_only ? !letter : letter && std::ranges::any_of(run, is_ascii_digit)))
            return true;
        begin = end + 1;
    }
    return false;
}

bool mixes_cases_or_digits(std::string_view body)
{
    auto const holds = [body](char first, char last) {
        return std::ranges::any_of(body, [=](char c) { return c >= first && c <= last; });
    };
    return int { holds('a', 'z') } + int { holds('A', 'Z') } + int { holds('0', '9') } >= 2;
}

std::size_t issuer_token_length(std::string_view line, std::size_t at, rows::Issuer const& row)
{
    auto const body_start = at + row.prefix.size();
    auto body_end = run_end(line, body_start, [&row](char c) { return is_base64url(c) || is_any_of(c, row.marks); });
    while (body_end > body_start && line[body_end - 1] == '.') // A sentence's full stop.
        --body_end;
    auto const body = line.substr(body_start, body_end - body_start);
    // A run with letters and digits mixes them: a marked body's mix alone tells it.
    bool const random = ((body.size() == row.fixed_length || !row.marks.empty()) && mixes_cases_or_digits(body))
        || holds_run(body, shortest_random_run, false)
        || (row.numbered && holds_run(body, shortest_numbered_run, true));
    return body.size() >= row.shortest_body && random ? body_end - at : 0;
}

// Where the part of a log prefix's layout (told at its rows) that starts at `at` ends; `at` if none.
[[gnu::always_inline]] inline std::size_t part_end(std::string_view line, std::size_t at, char part)
{
    bool const digit_first = at < line.size() && is_ascii_digit(line[at]); // As a time or a date starts.
    switch (part) {
    case 'T':
    case 'N':
        return digit_first ? run_end(line, at, part == 'T' ? is_time_byte : is_bracketed) : at;
    case 'D':
        return run_end(line, at, is_ascii_digit);
    case 'W':
        return run_end(line, at, is_logger_byte);
    case '*':
        return run_end(line, at, is_bracketed);
    case 'L': {
        auto const end = run_end(line, at, is_ascii_letter);
        return is_one_of(line.substr(at, end - at), rows::log_levels) ? end : at;
    }
    case ' ': // One blank or more: a level is padded to five letters.
        return run_end(line, at, is_blank);
    default:
        return at < line.size() && (part == '~' ? line[at] == ' ' || line[at] == 'T' : line[at] == part) ? at + 1 : at;
    }
}

// Which layouts a line's first byte may start: most lines' start only a word's.
constexpr auto layouts_by_first = [] {
    static_assert(rows::log_layouts.size() <= 32);
    std::array<std::uint32_t, 256> table {};
    for (std::size_t row = 0; row < rows::log_layouts.size(); ++row) {
        for (unsigned c = 0; c < 256; ++c) {
            char const part = rows::log_layouts[row][0], first = static_cast<char>(c);
            bool const starts = is_any_of(part, "TND") ? is_ascii_digit(first)
                : part == 'W'                          ? is_logger_byte(first)
                : part == 'L'                          ? first >= 'A' && first <= 'Z' // A level first: "INFO:".
                                                       : part == first;
            table[c] |= starts ? 1U << row : 0U;
        }
    }
    return table;
}();

// The kind of the first row `name` ends as, if any. Inline: nearly every key-like word of a log asks it.
[[gnu::always_inline]] inline std::optional<KeyKind> row_kind(std::string_view name)
{
    auto const size = name.size();
    if (size == 0)
        return std::nullopt;
    // By the third-last and last letters where no mark stands among the last three, else by the last.
    for (auto candidates = size >= 3 && letter_number(name[size - 2]) != 0 && letter_number(name[size - 3]) != 0
             ? keys_by_ends[letter_number(name[size - 3]) * 28U + letter_number(name.back())]
             : rows::keys_by_last[byte(ascii_lower(name.back()))];
         candidates != 0; candidates &= candidates - 1) {
        auto const& [ending, kind] = rows::keys[static_cast<std::size_t>(std::countr_zero(candidates))];
        if (ends_as(name, ending))
            return kind;
    }
    return std::nullopt;
}

// Whether the letters and digits of `name`, lowered, hold a row of rows::held_anywhere: one pass over the name.
bool holds_anywhere(std::string_view name)
{
    std::array<char, 64> letters {}; // Of a name's last 64 bytes.
    std::size_t count = 0;
    for (char const c : name.substr(name.size() - std::min<std::size_t>(name.size(), letters.size()))) {
        if (is_alphanumeric(c))
            letters[count++] = static_cast<char>(c | 0x20);
    }
    std::string_view const lowered(letters.data(), count);
    return std::ranges::any_of(rows::held_anywhere, [lowered](auto held) { return lowered.find(held) != npos; });
}

bool is_lower_name_byte(char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || is_any_of(c, "_-./"); }

// A name of words joined by dots ("key.keyboard.f5", "block.examplemod.polished_stone"): each starts with a letter.
bool is_dotted_name(std::string_view value)
{
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (!is_lower_name_byte(value[at]) || ((at == 0 || value[at - 1] == '.') && !is_ascii_letter(value[at])))
            return false;
    }
    return value.find('.') != npos;
}

} // namespace

bool is_stack_frame(std::string_view value)
{
    auto const colon = value.rfind(':');
    auto const file = value.substr(0, colon); // A file's name: a word with a dot ("Auth.java").
    return value == "Native Method" || value == "Unknown Source"
        || (colon != npos && colon + 1 < value.size() && file.find('.') != npos && std::ranges::all_of(file, is_word_byte)
            && std::ranges::all_of(value.substr(colon + 1), is_ascii_digit));
}

bool names_scheme(std::string_view word)
{
    constexpr std::size_t longest_scheme = 24;
    return !word.empty() && word.size() <= longest_scheme && is_ascii_letter(word[0])
        && std::ranges::all_of(word, [](char c) { return is_alphanumeric(c) || c == '-'; });
}

bool is_credential_shaped(std::string_view value)
{
    value = value.substr(0, value.find_last_not_of(",.") + 1);
    // An address; a record: a word name before '[' ("ChunkPos[-1875000,") or one naming fields, not "Ab3d[Jk9m".
    auto const name_end = std::ranges::find_if_not(value, is_word_byte) - value.begin();
    auto const name = value.substr(0, static_cast<std::size_t>(name_end));
    bool const record = name_end < std::ssize(value) && value[name_end] == '[' && is_ascii_letter(value[0])
        && (std::ranges::none_of(name, is_ascii_digit) || value.find_first_of(",=]", name.size()) != npos);
    if (value.find("://") != npos || record)
        return false;
    if (auto const colon = value.find(':'); colon != npos && colon + 1 < value.size()) {
        auto const user = value.substr(0, colon);
        if (std::ranges::any_of(user, is_ascii_letter) && std::ranges::none_of(user, is_blank))
            return true;
    }
    return value.size() >= shortest_credential && !is_dotted_name(value);
}

bool is_resource_name(std::string_view value)
{
    return is_ascii_letter(value[0]) && value.find(':') != npos && value.find('-') == npos
        && std::ranges::all_of(value, [](char c) { return is_lower_name_byte(c) || c == ':'; });
}

std::optional<Key> key_named(std::string_view word)
{
    constexpr std::size_t longest_ending = 64; // Of a longer name, its last letters tell what it is.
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
    // A keyboard's key ("hot-key: F3") or "key" alone (no row's ending, so asked first): a credential by its shape.
    auto const name = word.substr(word.size() - std::min(word.size(), longest_ending));
    if (equals_ignoring_ascii_case(word, "key"))
        return Key { KeyKind::Name, option };
    if (auto const kind = row_kind(name))
        return Key { *kind, option };
    if (word.size() > 4 && equals_ignoring_ascii_case(word.substr(word.size() - 4), "-key"))
        return Key { KeyKind::Name, option };
    // A secret's plural ("UserTokens"): one 's' less names a secret's row. Looked up once, never again for its 's'.
    if ((name.back() | 0x20) == 's' && row_kind(name.substr(0, name.size() - 1)) == KeyKind::Secret)
        return Key { KeyKind::Secrets, option };
    if (name.size() >= rows::held_anywhere[0].size() && holds_anywhere(name)) // The shorter row first.
        return Key { KeyKind::Secret, option };
    return std::nullopt;
}

bool looks_random(std::string_view value)
{
    constexpr std::size_t shortest = 8;
    return value.size() >= shortest && std::ranges::all_of(value, [](char c) { return is_word_byte(c) && c != '.'; })
        && std::ranges::any_of(value, is_ascii_letter) && std::ranges::any_of(value, is_ascii_digit);
}

bool is_one_of(std::string_view word, std::span<std::string_view const> words)
{
    return std::ranges::any_of(words, [word](std::string_view row) { return equals_ignoring_ascii_case(word, row); });
}

bool names_address(std::string_view name)
{
    return std::ranges::any_of(rows::address_keys, [name](auto ending) { return ends_as(name, ending); });
}

std::pair<std::size_t, std::size_t> path_token(std::string_view path, std::size_t at)
{
    for (auto const row : rows::token_paths) {
        auto end = at, token = at;
        for (char const part : row) {
            auto const from = std::exchange(end, part == 'D' ? run_end(path, end, is_ascii_digit)
                                                : part == '*' ? run_end(path, end, [](char c) { return c != '/'; })
                                                              : end + (end < path.size() && path[end] == part));
            token = part == '*' ? from : token;
            if (end == from)
                break;
        }
        if (token > at && end > token)
            return { token, end };
    }
    return { at, at };
}

std::size_t keyless_token_length(std::string_view line, std::size_t at)
{
    if (line.substr(at, 3) == "eyJ")
        return web_token_length(line, at);
    for (auto candidates = rows::issuers_by_first[byte(line[at])]; candidates != 0; candidates &= candidates - 1) {
        auto const& issuer = rows::issuers[static_cast<std::size_t>(std::countr_zero(candidates))];
        if (line.substr(at, issuer.prefix.size()) == issuer.prefix)
            return issuer_token_length(line, at, issuer);
    }
    return 0;
}

std::size_t log_prefix_length(std::string_view whole, int depth)
{
    auto const colours = whole.starts_with('\x1b') ? colours_end(whole, 0) : 0; // "\x1b[33m[02:15:30 INFO]: \x1b[0m"
    auto const line = whole.substr(colours);
    char first_part = '\0'; // Layouts that start alike read their first part once.
    std::size_t first_end = 0;
    for (auto layouts = line.empty() ? 0U : layouts_by_first[byte(line[0])]; layouts != 0; layouts &= layouts - 1) {
        auto const layout = rows::log_layouts[static_cast<std::size_t>(std::countr_zero(layouts))];
        if (std::exchange(first_part, layout[0]) != layout[0])
            first_end = part_end(line, 0, layout[0]);
        auto at = first_end > 0 ? first_end : npos;
        for (auto part = layout.begin() + 1; at != npos && part != layout.end(); ++part) {
            auto const end = part_end(line, at, *part);
            at = end > at ? end : npos; // Each part holds a byte at least.
        }
        if (at != npos) { // A console in a container's or the journal's prefix, a plugin's tag ("[Map] ") after one.
            bool const nests = depth < 2 && is_any_of(line[at - 2], ":|") && line.substr(at, 1) == "[";
            return colours_end(whole, colours + at + (nests ? log_prefix_length(line.substr(at), depth + 1) : 0));
        }
    }
    return 0;
}

Spelled mark_at(std::string_view line, std::size_t at)
{
    // The number written in `count` digits of `base` from `from`; -1 if none.
    auto const number = [line](std::size_t from, std::size_t count, int base) {
        auto const digits = line.substr(std::min(from, line.size()), count);
        unsigned value = 0; // Unsigned: no sign.
        auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        bool const whole = error == std::errc {} && end == digits.data() + digits.size() && digits.size() == count;
        return whole ? static_cast<int>(value) : -1;
    };
    auto const spelled = [](std::size_t length, int value, Spelling spelling) {
        char const mark = value >= 0 && value < 0x80 ? static_cast<char>(value) : '\0';
        return Spelled { static_cast<std::uint8_t>(length), mark, spelling };
    };
    switch (line[at]) {
    case '%': { // "%2522" is "%22" escaped once more.
        bool const twice = line.substr(at + 1, 2) == "25" && number(at + 3, 2, 16) >= 0;
        auto const value = number(at + (twice ? 3 : 1), 2, 16);
        return value < 0 ? Spelled {} : spelled(twice ? 5 : 3, value, twice ? Spelling::Percent2 : Spelling::Percent);
    }
    case '\\':
        if (line.substr(at, 4) == "\\\\\\\"")
            return { 4, '"', Spelling::Backslashes };
        if (at + 1 < line.size() && (line[at + 1] | 0x20) == 'u' && number(at + 2, 4, 16) >= 0)
            return spelled(6, number(at + 2, 4, 16), Spelling::Unicode);
        return at + 1 < line.size() ? Spelled { 2, line[at + 1], Spelling::Backslash } : Spelled {};
    case '&': { // A reference, ten bytes at most: "&amp;", "&#34;", "&#x22;".
        bool const numbered = line.substr(at + 1, 1) == "#";
        auto const name = at + 1 + (numbered ? 1 : 0);
        auto const end = run_end(line, name, is_alphanumeric);
        if (end == name || end >= line.size() || line[end] != ';' || end > at + 9)
            return { 1, '&', Spelling::Plain };
        auto const text = line.substr(name, end - name);
        auto const* named = row_named(text, rows::references);
        bool const hex = numbered && (text[0] | 0x20) == 'x';
        auto const value = numbered ? number(name + hex, text.size() - hex, hex ? 16 : 10) : named ? named->second : -1;
        return spelled(end + 1 - at, value, hex ? Spelling::Hex : numbered ? Spelling::Decimal : Spelling::Named);
    }
    default:
        return { 1, line[at], Spelling::Plain };
    }
}

Spelled mark_playing(std::string_view line, std::size_t at, MarkRole role)
{
    auto const found = mark_at(line, at);
    auto const next = at + 1 < line.size() ? line[at + 1] : '\0';
    if (role == separation && found.spelling == Spelling::Plain) {
        if (next == '>' && (found.mark == '=' || found.mark == '-'))
            return { 2, found.mark == '=' ? '=' : ':', Spelling::Plain };
        // Pascal's and Go's ":="; an address's "://" is none, nor ":/" but before a value's letter ("token:/x9+").
        if (found.mark == ':' && is_any_of(next, ":=/")) {
            char const after = at + 2 < line.size() ? line[at + 2] : '/';
            if (next != '/' || (!is_alphanumeric(after) && after != '+'))
                return next == '=' ? Spelled { 2, ':', Spelling::Plain } : Spelled {};
        }
    }
    return plays(found, role) ? found : Spelled {};
}

std::size_t space_length(std::string_view line, std::size_t at)
{
    auto const c = at < line.size() ? static_cast<unsigned char>(line[at]) : 'x';
    if (c > ' ' && c < 0x80) // Most bytes are ASCII marks or letters.
        return 0;
    std::size_t length = 0;
    bool valid = false;
    auto const code_point = decode_utf8(line, at, length, valid);
    return valid && is_unicode_whitespace(code_point) ? length : 0;
}

} // namespace orvane::core::redact
