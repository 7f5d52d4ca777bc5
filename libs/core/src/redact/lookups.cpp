// The look-ups in the masking's rows: which key a name is, the words it knows, the marks spelled at a place.
#include "rules.hpp"

#include <orvane/core/ascii_case.hpp>

#include <algorithm>
#include <bit>

namespace orvane::core::redact {

namespace {

unsigned byte(char c) { return static_cast<unsigned char>(c); }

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

// The first row of `table` spelled at `at`: rows that start alike are told apart by their second byte.
template <rows::Spellings const& table>
Spelled first_spelled(std::string_view line, std::size_t at)
{
    auto candidates = at < line.size() ? table.by_byte[0][byte(line[at])] : 0;
    if ((candidates & (candidates - 1)) != 0)
        candidates &= table.by_byte[1][at + 1 < line.size() ? byte(line[at + 1]) : 0];
    for (; candidates != 0; candidates &= candidates - 1) {
        auto const row = static_cast<std::size_t>(std::countr_zero(candidates));
        auto const& [text, mark] = table.rows[row];
        if (spelled_at(line, at + 1, { text.data() + 1, text.size() - 1 })) // Its first byte is the table's.
            return { static_cast<std::uint8_t>(text.size()), mark, static_cast<std::uint8_t>(row) };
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

bool is_one_of(std::string_view word, std::span<std::string_view const> words)
{
    return std::ranges::any_of(words, [word](std::string_view row) { return equals_ignoring_ascii_case(word, row); });
}

bool is_hex(char c) { return is_ascii_digit(c) || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f'); }

} // namespace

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
    auto const name = word.substr(word.size() - std::min(word.size(), longest_ending));
    auto const last = ascii_lower(name.back());
    for (auto candidates = rows::keys_by_last[byte(last)]; candidates != 0; candidates &= candidates - 1) {
        auto const& [ending, kind] = rows::keys[static_cast<std::size_t>(std::countr_zero(candidates))];
        if (ends_as(name, ending))
            return Key { kind, option };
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
    if (std::ranges::any_of(rows::held_anywhere, [name](std::string_view held) { return holds_as(name, held); }))
        return Key { KeyKind::Secret, option };
    return std::nullopt;
}

std::optional<Scheme> scheme_named(std::string_view word)
{
    auto const scheme = std::ranges::find_if(rows::schemes, [word](auto const& row) {
        return equals_ignoring_ascii_case(word, row.first);
    });
    return scheme == rows::schemes.end() ? std::nullopt : std::optional(scheme->second);
}

bool looks_random(std::string_view value)
{
    constexpr std::size_t shortest = 8;
    return value.size() >= shortest && std::ranges::all_of(value, [](char c) { return is_word_byte(c) && c != '.'; })
        && std::ranges::any_of(value, is_ascii_letter) && std::ranges::any_of(value, is_ascii_digit);
}

bool is_cookie_attribute(std::string_view word) { return is_one_of(word, rows::cookie_attributes); }

bool names_attribute_key(std::string_view word) { return is_one_of(word, rows::attribute_key_names); }

bool is_kept_word(std::string_view value)
{
    while (!value.empty() && (value.back() == '.' || value.back() == ','))
        value.remove_suffix(1);
    return is_one_of(value, rows::kept_words);
}

std::size_t password_command_length(std::string_view line, std::size_t at)
{
    if (!line.substr(0, at).ends_with(rows::command_lead))
        return 0;
    auto const command = std::ranges::find_if(rows::password_commands, [&](std::string_view row) {
        return spelled_at(line, at, row) && (at + row.size() == line.size() || line[at + row.size()] == ' ');
    });
    return command == rows::password_commands.end() ? 0 : command->size();
}

Spelled quote_at(std::string_view line, std::size_t at) { return first_spelled<rows::quotes>(line, at); }

Spelled separator_at(std::string_view line, std::size_t at)
{
    auto const found = first_spelled<rows::separators>(line, at);
    auto const after = at + found.length;
    // An address's "://" and a path's "::" separate no key from its value.
    if (found.length == 1 && found.mark == ':' && after < line.size() && (line[after] == '/' || line[after] == ':'))
        return {};
    return found;
}

Spelled pair_mark_at(std::string_view line, std::size_t at) { return first_spelled<rows::pair_marks>(line, at); }

Spelled quote_ending_at(std::string_view line, std::size_t end)
{
    for (auto candidates = end > 0 ? rows::quotes.by_byte[2][byte(line[end - 1])] : 0; candidates != 0;
         candidates &= candidates - 1) {
        auto const row = static_cast<std::size_t>(std::countr_zero(candidates));
        auto const& [text, mark] = rows::quotes.rows[row];
        if (end >= text.size() && spelled_at(line, end - text.size(), text))
            return { static_cast<std::uint8_t>(text.size()), mark, static_cast<std::uint8_t>(row) };
    }
    return {};
}

bool spelled_as(std::string_view line, std::size_t at, std::uint8_t row)
{
    return spelled_at(line, at, rows::quotes.rows[row].first);
}

std::string_view quote_spelling(std::uint8_t row) { return rows::quotes.rows[row].first; }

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
    auto const byte_at = [line](std::size_t index) { return index < line.size() ? byte(line[index]) : 0U; };
    auto const first = byte_at(at);
    if (first == ' ' || first == '\t' || first == '\r' || first == '\v' || first == '\f')
        return 1;
    if (first == 0xC2 && byte_at(at + 1) == 0xA0) // No-break space.
        return 2;
    auto const second = byte_at(at + 1);
    auto const third = byte_at(at + 2);
    bool const wide = (first == 0xE1 && second == 0x9A && third == 0x80)
        || (first == 0xE2 && second == 0x80 && (third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF))
        || (first == 0xE2 && second == 0x81 && third == 0x9F) || (first == 0xE3 && second == 0x80 && third == 0x80);
    return wide && third >= 0x80 ? 3 : 0;
}

} // namespace orvane::core::redact
