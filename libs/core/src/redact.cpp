#include <orvane/core/ascii_case.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace orvane::core {

namespace {

// What a key's name is made of: ASCII letters, digits, '_' and '-' (the dashes of "--accessToken" included).
constexpr auto name_characters = [] {
    std::array<bool, 256> table {};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
    return table;
}();

bool is_name_character(char c)
{
    return name_characters[static_cast<unsigned char>(c)];
}

bool is_whitespace_at(std::string_view text, std::size_t offset, std::size_t& length)
{
    auto const byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x80) {
        length = 1;
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }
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

bool ends_with_ignoring_case(std::string_view name, std::string_view ending)
{
    return name.size() >= ending.size() && equals_ignoring_ascii_case(name.substr(name.size() - ending.size()), ending);
}

struct Key {
    bool spaced; // The value may follow after white space alone, with no separator ("--accessToken x", "Bearer x").
    bool header; // The value is a scheme and its credentials ("Authorization: Basic x").
};

// Any name ending in one of these, in any letter case, is a secret key: accessToken, refresh_token, id_token,
// x-auth-token, client_secret, db_password, deviceCode and the like.
constexpr std::array<std::string_view, 5> secret_name_endings { "token", "password", "secret", "device_code",
                                                                "devicecode" };

// "Bearer" keeps its case: the lower-case word is prose ("the bearer of"); after an Authorization header it is
// masked with the credentials.
std::optional<Key> key_named(std::string_view name)
{
    // Most words of a log end otherwise: the last two letters turn them away before any comparison.
    if (name.size() < 2)
        return std::nullopt;
    char const last_two[] = { ascii_lower(name[name.size() - 2]), ascii_lower(name.back()) };
    constexpr std::array<std::string_view, 6> endings { "en", "rd", "et", "de", "er", "on" };
    if (std::ranges::find(endings, std::string_view(last_two, 2)) == endings.end())
        return std::nullopt;
    if (name == "Bearer")
        return Key { .spaced = true, .header = false };
    if (ends_with_ignoring_case(name, "authorization"))
        return Key { .spaced = false, .header = true };
    bool const option = name.starts_with("--");
    if (option && equals_ignoring_ascii_case(name.substr(2), "session"))
        return Key { .spaced = true, .header = false };
    for (auto const ending : secret_name_endings) {
        if (ends_with_ignoring_case(name, ending))
            return Key { .spaced = option, .header = false };
    }
    return std::nullopt;
}

// The length of the quotation mark at `offset`: 1 for '"' or '\'', 2 for an escaped '\"' (JSON inside a JSON
// string), 0 for none.
std::size_t quotation_mark_length(std::string_view text, std::size_t offset)
{
    if (offset < text.size() && (text[offset] == '"' || text[offset] == '\''))
        return 1;
    return text.substr(offset, 2) == "\\\"" ? 2 : 0;
}

// The length of the separator at `offset`: '=', ':', or their percent-encoded forms; 0 for none.
std::size_t separator_length(std::string_view text, std::size_t offset)
{
    if (offset < text.size() && (text[offset] == '=' || text[offset] == ':'))
        return 1;
    auto const encoded = text.substr(offset, 3);
    return equals_ignoring_ascii_case(encoded, "%3D") || equals_ignoring_ascii_case(encoded, "%3A") ? 3 : 0;
}

struct Value {
    std::size_t begin; // Past an opening quotation mark.
    std::size_t end;   // Of the value's text.
    std::size_t after; // Past the closing quotation mark; `end` when there is none.
};

// A quoted value runs to its closing quotation mark, or to the line's end when none follows (a line cut short
// still holds a secret); any other value runs to white space, a quotation mark or the line's end.
Value read_value(std::string_view line, std::size_t offset)
{
    auto const quote = quotation_mark_length(line, offset);
    if (quote == 1) {
        auto const mark = line[offset];
        auto end = offset + 1;
        while (end < line.size() && line[end] != mark)
            end += mark == '"' && line[end] == '\\' ? 2 : 1;
        end = std::min(end, line.size());
        return { offset + 1, end, end < line.size() ? end + 1 : end };
    }
    if (quote == 2) {
        auto const closing = line.find('"', offset + 2);
        if (closing == std::string_view::npos)
            return { offset + 2, line.size(), line.size() };
        auto const end = line[closing - 1] == '\\' && closing - 1 >= offset + 2 ? closing - 1 : closing;
        return { offset + 2, end, closing + 1 };
    }
    auto end = offset;
    std::size_t length = 0;
    while (end < line.size() && line[end] != '"' && line[end] != '\'' && !is_whitespace_at(line, end, length))
        end += length;
    return { offset, end, end };
}

bool holds_letter_or_digit(std::string_view text)
{
    // Bytes past ASCII count as letters: a value in any script is masked.
    return std::ranges::any_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || static_cast<unsigned char>(c) >= 0x80;
    });
}

// A run without a letter or digit is syntax or prose ("Unexpected token:} at line 3"), and null, true and false
// (as in "accessToken=null," or a JSON null) say that there is no secret.
bool holds_secret(std::string_view value)
{
    for (std::string_view const literal : { "null", "true", "false" }) {
        if (value.starts_with(literal))
            return holds_letter_or_digit(value.substr(literal.size()));
    }
    return holds_letter_or_digit(value);
}

struct Secret {
    std::size_t name_start;
    Value value;
    std::size_t mask_begin; // What is replaced: the value, or the separator with the string of a JSON key.
    std::size_t mask_end;
    bool json;
};

// The secret whose key is the name in [name_start, name_end) of `line`, when the name is a secret key followed by
// one of its forms and a value.
std::optional<Secret> secret_after(std::string_view line, std::size_t name_start, std::size_t name_end)
{
    auto const key = key_named(line.substr(name_start, name_end - name_start));
    if (!key)
        return std::nullopt;
    auto const closing_quote = quotation_mark_length(line, name_end);
    auto const key_end = name_end + closing_quote;
    auto const separator_start = skip_whitespace(line, key_end);
    auto const separator = separator_length(line, separator_start);
    std::size_t value_start = 0;
    if (separator > 0)
        value_start = skip_whitespace(line, separator_start + separator);
    else if (key->spaced && closing_quote == 0 && separator_start > key_end)
        value_start = separator_start;
    else
        return std::nullopt;
    if (value_start >= line.size())
        return std::nullopt;

    auto const value = read_value(line, value_start);
    if (!holds_secret(line.substr(value.begin, value.end - value.begin)))
        return std::nullopt;
    auto mask_end = value.end;
    if (key->header && value.begin == value_start && value.end < line.size()) {
        auto const credentials_start = skip_whitespace(line, value.end);
        if (credentials_start > value.end && credentials_start < line.size()) {
            auto const credentials = read_value(line, credentials_start);
            if (holds_letter_or_digit(line.substr(credentials.begin, credentials.end - credentials.begin)))
                mask_end = credentials.end;
        }
    }

    // The JSON form keeps the shape of its string value: `"key": "***redacted***"`.
    bool const json = closing_quote == 1 && line[name_end] == '"' && name_start > 0 && line[name_start - 1] == '"'
        && separator == 1 && line[separator_start] == ':' && value.begin == value_start + 1 && line[value_start] == '"';
    if (json)
        return Secret { name_start, value, key_end, value.after, true };
    return Secret { name_start, value, value.begin, mask_end, false };
}

// Every secret of the line, in the order of their keys. Keys inside another's value are found too: their values
// are masked with it.
std::vector<Secret> find_secrets(std::string_view line)
{
    std::vector<Secret> secrets;
    std::size_t at = 0;
    while (at < line.size()) {
        if (!is_name_character(line[at])) {
            ++at;
            continue;
        }
        auto const start = at;
        while (at < line.size() && is_name_character(line[at]))
            ++at;
        if (auto secret = secret_after(line, start, at))
            secrets.push_back(*secret);
    }
    return secrets;
}

// A value that is itself a key or "Bearer", with its own value beyond it ("accessToken: Bearer x",
// "--accessToken --session x"), stays: the key that follows masks what comes after it.
bool leads_to_next_secret(Secret const& secret, Secret const& next)
{
    return next.name_start == secret.value.begin && next.value.begin >= secret.value.end;
}

void append_redacted_line(std::string_view line, std::string& out)
{
    auto const secrets = find_secrets(line);
    std::size_t copied = 0;
    for (std::size_t index = 0; index < secrets.size(); ++index) {
        auto const& secret = secrets[index];
        if (index + 1 < secrets.size() && leads_to_next_secret(secret, secrets[index + 1]))
            continue;
        if (secret.mask_end <= copied)
            continue; // Inside a value already masked.
        if (secret.mask_begin < copied) {
            out.append(redaction_mask); // Runs past the masked value it starts in.
        } else {
            out.append(line.substr(copied, secret.mask_begin - copied));
            if (secret.json) {
                out.append(": \"").append(redaction_mask);
                if (secret.value.after > secret.value.end)
                    out.push_back('"');
            } else {
                out.append(redaction_mask);
            }
        }
        copied = secret.mask_end;
    }
    out.append(line.substr(copied));
}

} // namespace

std::string redact_secrets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    LineCursor cursor(text);
    bool first = true;
    while (auto const line = cursor.next()) {
        if (!first)
            out.push_back('\n');
        first = false;
        append_redacted_line(*line, out);
    }
    if (text.ends_with('\n'))
        out.push_back('\n');
    return out;
}

} // namespace orvane::core
