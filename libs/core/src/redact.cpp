#include <orvane/core/ascii_case.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <cstdint>

namespace orvane::core {

namespace {

bool is_whitespace_at(std::string_view text, std::size_t offset, std::size_t& length)
{
    bool valid = false;
    auto const cp = decode_utf8(text, offset, length, valid);
    return valid && is_unicode_whitespace(cp);
}

std::size_t skip_whitespace(std::string_view text, std::size_t offset)
{
    std::size_t length = 0;
    while (offset < text.size() && is_whitespace_at(text, offset, length))
        offset += length;
    return offset;
}

bool is_word_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// What a secret value is made of: letters, digits and the base64 and URL-safe marks of bearer tokens, with ':' of
// the legacy session id "token:<access token>:<uuid>", '!', '*' and '$' of Microsoft refresh tokens and '%' of a
// percent-encoded value. Anything else ends the value: it is prose or syntax ("token: }") and stays.
bool is_token_character(char c)
{
    return is_word_character(c) || std::string_view("-.+/=~:!*$%").find(c) != std::string_view::npos;
}

std::size_t end_of_token(std::string_view text, std::size_t offset)
{
    while (offset < text.size() && is_token_character(text[offset]))
        ++offset;
    return offset;
}

// How a secret's value may follow its key.
enum Form : std::uint8_t {
    Assigned = 1, // key=value, key:value, key: value
    Option = 2,   // --key value (any white space between), --key=value
    Word = 4,     // key value, for a key that is a word of its own ("Bearer")
};

enum class LetterCase : std::uint8_t { Any, Exact };

struct SecretKey {
    std::string_view name;
    std::uint8_t forms;
    LetterCase letter_case;
};

// The camelCase keys are how the game's arguments and the front end's records spell them; any letter case is
// matched, as environment names and other programs' logs spell them otherwise. "--session" carries the legacy
// session id. "Bearer" keeps its case: the lower-case word is prose ("the bearer of").
constexpr SecretKey secret_keys[] = {
    { "accessToken", Assigned | Option, LetterCase::Any },  { "access_token", Assigned | Option, LetterCase::Any },
    { "refreshToken", Assigned | Option, LetterCase::Any }, { "refresh_token", Assigned | Option, LetterCase::Any },
    { "clientToken", Assigned | Option, LetterCase::Any },  { "client_token", Assigned | Option, LetterCase::Any },
    { "deviceCode", Assigned | Option, LetterCase::Any },   { "device_code", Assigned | Option, LetterCase::Any },
    { "session", Option, LetterCase::Any },                 { "token", Assigned, LetterCase::Any },
    { "Bearer", Word, LetterCase::Exact },
};

std::size_t find_key(std::string_view line, SecretKey const& key, std::size_t from)
{
    if (key.letter_case == LetterCase::Exact)
        return line.find(key.name, from);
    auto const rest = line.substr(from);
    auto const found = std::ranges::search(rest, key.name, {}, ascii_lower, ascii_lower);
    return found.empty() ? std::string_view::npos : from + static_cast<std::size_t>(found.begin() - rest.begin());
}

// Where the value after the key at `key_start` begins (past one opening quotation mark), or npos when the key is
// not followed by one of its forms.
std::size_t value_start(std::string_view text, std::size_t key_start, SecretKey const& key)
{
    auto const after = key_start + key.name.size();
    if (key_start > 0 && is_word_character(text[key_start - 1]))
        return std::string_view::npos;
    if (after >= text.size() || is_word_character(text[after]))
        return std::string_view::npos;
    bool const option = (key.forms & Option) != 0 && key_start >= 2 && text.substr(key_start - 2, 2) == "--";
    std::size_t start = std::string_view::npos;
    std::size_t length = 0;
    if (text[after] == '=' && ((key.forms & Assigned) != 0 || option))
        start = after + 1;
    else if (text[after] == ':' && (key.forms & Assigned) != 0)
        start = skip_whitespace(text, after + 1);
    else if (((key.forms & Word) != 0 || option) && is_whitespace_at(text, after, length))
        start = skip_whitespace(text, after);
    if (start < text.size() && (text[start] == '"' || text[start] == '\''))
        ++start;
    return start;
}

// Masks every value of `key` in one line.
std::string mask_key_values(std::string_view line, SecretKey const& key)
{
    std::string out;
    out.reserve(line.size());
    std::size_t position = 0;
    for (auto found = find_key(line, key, position); found != std::string_view::npos;
         found = find_key(line, key, position)) {
        auto const start = value_start(line, found, key);
        auto const end = start == std::string_view::npos ? start : end_of_token(line, start);
        if (end == std::string_view::npos || end == start) {
            out.append(line.substr(position, found + key.name.size() - position));
            position = found + key.name.size();
            continue;
        }
        out.append(line.substr(position, start - position)).append(redaction_mask);
        position = end;
    }
    out.append(line.substr(position));
    return out;
}

struct StringEnd {
    std::size_t position; // Of the closing quotation mark, or of the line's end when there is none.
    bool closed;
};

// A JSON string cannot hold a raw line feed, so a string still open there is cut off.
StringEnd find_string_end(std::string_view text, std::size_t offset)
{
    while (offset < text.size() && text[offset] != '\n') {
        if (text[offset] == '"')
            return { offset, true };
        if (text[offset] == '\\' && offset + 1 < text.size() && text[offset + 1] != '\n')
            ++offset;
        ++offset;
    }
    return { offset, false };
}

std::string redact_line(std::string_view line)
{
    std::string masked(line);
    for (std::string_view const key : { "access_token", "refresh_token", "client_token", "device_code", "accessToken",
                                        "refreshToken", "clientToken", "deviceCode" })
        masked = mask_json_string_value(masked, key);
    for (auto const& key : secret_keys)
        masked = mask_key_values(masked, key);
    return masked;
}

} // namespace

std::string mask_json_string_value(std::string_view text, std::string_view key)
{
    std::string quoted_key;
    quoted_key.reserve(key.size() + 2);
    quoted_key.append("\"").append(key).append("\"");

    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (auto found = text.find(quoted_key); found != std::string_view::npos;
         found = text.find(quoted_key, position)) {
        auto const key_end = found + quoted_key.size();
        out.append(text.substr(position, key_end - position));
        position = key_end;

        auto const colon = skip_whitespace(text, key_end);
        if (colon >= text.size() || text[colon] != ':')
            continue;
        auto const opening_quote = skip_whitespace(text, colon + 1);
        if (opening_quote >= text.size() || text[opening_quote] != '"')
            continue;
        out.append(": \"").append(redaction_mask);
        auto const end = find_string_end(text, opening_quote + 1);
        if (end.closed) {
            out.push_back('"');
            position = end.position + 1;
        } else {
            // A value cut off by the line's end is still a secret: mask what there is of it.
            position = end.position;
        }
    }
    out.append(text.substr(position));
    return out;
}

std::string redact_secrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    auto const lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += redact_line(lines[i]);
    }
    if (text.ends_with('\n'))
        out += '\n';
    return out;
}

} // namespace orvane::core
