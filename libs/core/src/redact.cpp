#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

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

// End of an unquoted secret: the first white space or quotation mark.
std::size_t end_of_run(std::string_view text, std::size_t offset)
{
    std::size_t length = 0;
    while (offset < text.size() && text[offset] != '"' && text[offset] != '\'' && !is_whitespace_at(text, offset, length))
        offset += length;
    return offset;
}

bool is_word_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// How a secret's value may follow its key.
enum Separator : std::uint8_t {
    Equals = 1,       // key=value, --key=value
    Colon = 2,        // key:value
    ColonBlank = 4,   // key: value
    OptionBlank = 8,  // --key value (any white space between)
    WordBlank = 16,   // key value, for a key that is a word of its own ("Bearer")
};

struct SecretKey {
    std::string_view name;
    std::uint8_t separators;
};

constexpr std::uint8_t every_separator = Equals | Colon | ColonBlank | OptionBlank;

// The camelCase keys are how the game's arguments and the front end's records spell them. "--session" carries
// the legacy session id, "token:<access token>:<uuid>"; "token" is found only with its value right after it, so
// prose such as "unexpected token: }" keeps its text.
constexpr SecretKey secret_keys[] = {
    { "accessToken", every_separator }, { "access_token", every_separator },
    { "refreshToken", every_separator }, { "refresh_token", every_separator },
    { "deviceCode", every_separator }, { "device_code", every_separator },
    { "session", OptionBlank },          { "token", Equals | Colon },
    { "Bearer", WordBlank },
};

// Where the value after the key at `key_start` begins, or npos when the key is not followed by one of its forms.
std::size_t value_start(std::string_view text, std::size_t key_start, SecretKey const& key)
{
    auto const after = key_start + key.name.size();
    if (key_start > 0 && is_word_character(text[key_start - 1]))
        return std::string_view::npos;
    if (after >= text.size() || is_word_character(text[after]))
        return std::string_view::npos;
    bool const option = key_start >= 2 && text.substr(key_start - 2, 2) == "--";
    if (text[after] == '=' && ((key.separators & Equals) != 0 || (option && (key.separators & OptionBlank) != 0)))
        return after + 1;
    if (text[after] == ':' && (key.separators & ColonBlank) != 0)
        return skip_whitespace(text, after + 1);
    if (text[after] == ':' && (key.separators & Colon) != 0)
        return after + 1;
    std::size_t length = 0;
    bool const blank_form = (key.separators & WordBlank) != 0 || (option && (key.separators & OptionBlank) != 0);
    if (blank_form && is_whitespace_at(text, after, length))
        return skip_whitespace(text, after);
    return std::string_view::npos;
}

// Masks every value of `key` in one line; quoted values keep their quotation marks, and a quote left open is
// masked to the line's end.
std::string mask_key_values(std::string_view line, SecretKey const& key)
{
    std::string out;
    out.reserve(line.size());
    std::size_t position = 0;
    for (auto found = line.find(key.name); found != std::string_view::npos; found = line.find(key.name, position)) {
        auto const start = value_start(line, found, key);
        if (start == std::string_view::npos || start >= line.size()) {
            out.append(line.substr(position, found + key.name.size() - position));
            position = found + key.name.size();
            continue;
        }
        char const quote = line[start];
        bool const quoted = quote == '"' || quote == '\'';
        auto const value_begin = quoted ? start + 1 : start;
        auto value_end = quoted ? line.find(quote, value_begin) : end_of_run(line, start);
        if (value_end == std::string_view::npos)
            value_end = line.size();
        out.append(line.substr(position, value_begin - position));
        if (value_end > value_begin)
            out.append(redaction_mask);
        position = value_end;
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
    for (std::string_view const key :
         { "access_token", "refresh_token", "device_code", "accessToken", "refreshToken", "deviceCode" })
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
