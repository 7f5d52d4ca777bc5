#include "secret_value_reader.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace orvane::core {

namespace {

using namespace std::string_view_literals;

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

bool ends_with_ignoring_case(std::string_view name, std::string_view ending)
{
    if (name.size() < ending.size())
        return false;
    auto const start = name.size() - ending.size();
    for (std::size_t index = 0; index < ending.size(); ++index) {
        if (ascii_lower(name[start + index]) != ending[index])
            return false;
    }
    return true;
}

// Any name ending in one of these (written in lower case), in any letter case, is a secret key: accessToken,
// refresh_token, id_token, x-auth-token, client_secret, db_password, deviceCode, RpsTicket and the like. With a
// plural ending ("UserTokens") it is one only when it holds a list: "access_tokens=2" is a count.
constexpr std::array<std::string_view, 6> secret_name_endings { "token",  "password",    "secret",
                                                                "ticket", "device_code", "devicecode" };
constexpr std::string_view bearer = "bearer";
constexpr std::string_view xbox_live_scheme = "XBL3.0"; // The sign-in chain's: "XBL3.0 x=<hash>;<token>".
constexpr std::string_view authorization_header = "authorization";
constexpr std::string_view cookie_header = "cookie"; // Also the end of "Set-Cookie".
constexpr std::string_view session_option = "--session";

// Where a pair of lower-case letters sits in the table below; its last entry, never taken, for anything else.
constexpr std::size_t letter_pair_index(char before_last, char last)
{
    auto const letter = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<std::size_t>(c - 'a') : 26; };
    auto const first = letter(before_last);
    auto const second = letter(last);
    return first < 26 && second < 26 ? first * 26 + second : 26 * 26;
}

// Which last two letters, lowered, the names key_named takes end in: most words of a log end otherwise and are
// turned away after two reads.
constexpr auto key_last_two_letters = [] {
    std::array<bool, 26 * 26 + 1> table {};
    auto const take = [&](char before_last, char last) { table[letter_pair_index(before_last, last)] = true; };
    for (auto const ending : secret_name_endings) {
        take(ending[ending.size() - 2], ending.back());
        take(ending.back(), 's'); // The plural.
    }
    for (auto const name : { bearer, authorization_header, cookie_header, session_option })
        take(name[name.size() - 2], name.back());
    return table;
}();

enum class KeyKind {
    Secret,  // Its value is the secret.
    Secrets, // A plural name: its value is a secret only as a list.
    Scheme,  // "Bearer": the credentials follow it.
    Header,  // "Authorization": a scheme and its credentials follow it.
    Cookies, // "Cookie", "Set-Cookie": every name=value pair after it is a secret.
};

struct Key {
    KeyKind kind;
    bool spaced; // The value may follow after white space alone ("--accessToken x", "Bearer x").
    bool option; // Also as the next element of an argument list ("--accessToken", "x").
};

// "Bearer" keeps its case as a key: the lower-case word is prose ("the bearer of"); after another key it is a
// scheme whatever its case.
std::optional<Key> key_named(std::string_view name)
{
    if (name.size() < 2)
        return std::nullopt;
    if (!key_last_two_letters[letter_pair_index(ascii_lower(name[name.size() - 2]), ascii_lower(name.back()))])
        return std::nullopt;
    if (name == "Bearer"sv)
        return Key { .kind = KeyKind::Scheme, .spaced = true, .option = false };
    bool const option = name.starts_with("--"sv);
    for (auto const ending : secret_name_endings) {
        if (ends_with_ignoring_case(name, ending))
            return Key { .kind = KeyKind::Secret, .spaced = option, .option = option };
    }
    if (ends_with_ignoring_case(name, authorization_header))
        return Key { .kind = KeyKind::Header, .spaced = option, .option = option };
    if (ends_with_ignoring_case(name, cookie_header))
        return Key { .kind = KeyKind::Cookies, .spaced = option, .option = option };
    if (equals_ignoring_ascii_case(name, session_option))
        return Key { .kind = KeyKind::Secret, .spaced = true, .option = true };
    if (ascii_lower(name.back()) == 's') {
        name.remove_suffix(1);
        for (auto const ending : secret_name_endings) {
            if (ends_with_ignoring_case(name, ending))
                return Key { .kind = KeyKind::Secrets, .spaced = option, .option = option };
        }
    }
    return std::nullopt;
}

// The length of the separator at `offset`: '=', ':', or their percent-encoded forms; after an option also ',', as
// between the elements of an argument list. 0 for none.
std::size_t separator_length(SecretValueReader& line, std::size_t offset, bool option)
{
    if (offset >= line.size())
        return 0;
    auto const byte = line.at(offset);
    if (byte == '=' || byte == ':' || (option && byte == ','))
        return 1;
    return std::max(line.percent_encoded_length(offset, "3D"), line.percent_encoded_length(offset, "3A"));
}

// A run without a letter or digit is syntax or prose ("Unexpected token:} at line 3"), and null, true and false
// (as in "accessToken=null," or a JSON null) say that there is no secret.
bool holds_secret(SecretValueReader& line, SecretValue const& value)
{
    if (value.begin == value.end)
        return false;
    auto literal = ""sv;
    switch (line.at(value.begin)) {
    case 'n':
        literal = "null"sv;
        break;
    case 't':
        literal = "true"sv;
        break;
    case 'f':
        literal = "false"sv;
        break;
    default:
        break;
    }
    if (!literal.empty() && value.end - value.begin >= literal.size()
        && std::ranges::equal(line.text(value.begin, value.begin + literal.size()), literal))
        return line.holds_letter_or_digit(value.begin + literal.size(), value.end);
    return line.holds_letter_or_digit(value.begin, value.end);
}

struct Secret {
    std::size_t name_start;
    SecretValue value;
    std::size_t mask_begin; // What is replaced: the value, or the separator with the string of a JSON key.
    std::size_t mask_end;
    bool json;
};

// What a line tells the next one (a key whose value is on the next line) and the keys after it (a cookie header).
struct LineState {
    bool value_on_next_line = false;
    bool cookies = false;
};

// The secret between the brackets at `open` ("[\"x\"]", "Token{value=x}"), when they hold one.
std::optional<Secret> bracketed_secret(SecretValueReader& line, std::size_t name_start, std::size_t open)
{
    auto const close = line.closing_bracket(open);
    if (!line.holds_letter_or_digit(open + 1, close))
        return std::nullopt;
    return Secret { name_start, { open + 1, close, close }, open + 1, close, false };
}

// The secret of the value at `offset`, which a key starting at `name_start` leads to.
std::optional<Secret> value_secret(SecretValueReader& line, std::size_t name_start, std::size_t offset,
                                   ValueEnd value_end = ValueEnd::Whitespace)
{
    auto const value = line.read_value(offset, value_end);
    if (!holds_secret(line, value))
        return std::nullopt;
    return Secret { name_start, value, value.begin, value.end, false };
}

constexpr std::size_t scheme_length = 6; // Of "bearer" and "XBL3.0", the schemes a key's value may name.

// A scheme word in a key's value: the credentials after it are the secret, the word itself stays.
bool is_scheme(std::string_view word, KeyKind key)
{
    // An Authorization header masks any other scheme with its credentials ("authorization: bearer x").
    if (word == "Bearer"sv)
        return true;
    return key != KeyKind::Header
        && (equals_ignoring_ascii_case(word, bearer) || equals_ignoring_ascii_case(word, xbox_live_scheme));
}

// Moves the mask of an unquoted value that is a scheme onto the credentials that follow it ("Bearer ***redacted***");
// after an Authorization header, another scheme is masked with them ("authorization: ***redacted***").
void mask_credentials(SecretValueReader& line, KeyKind key, Secret& secret)
{
    auto const value = secret.value;
    bool const scheme = value.end - value.begin <= scheme_length && is_scheme(line.text(value.begin, value.end), key);
    if ((!scheme && key != KeyKind::Header) || value.end == line.size())
        return;
    auto const credentials_start = line.skip_whitespace_after_value(value.end);
    if (credentials_start == value.end || credentials_start == line.size())
        return;
    if (auto const credentials = value_secret(line, secret.name_start, credentials_start)) {
        secret.mask_begin = scheme ? credentials->mask_begin : value.begin;
        secret.mask_end = credentials->mask_end;
    }
}

// The secret of the value at `offset` after a key of `kind` that starts at `name_start`: a list masked within its
// brackets; an object none, as its keys mask their own values ({"access_token": {"value": "x"}}).
std::optional<Secret> key_value_secret(SecretValueReader& line, std::size_t name_start, std::size_t offset,
                                       KeyKind kind)
{
    auto const first = line.at(offset);
    if (first == '[')
        return bracketed_secret(line, name_start, offset);
    if (kind == KeyKind::Secrets)
        return std::nullopt;
    if (first == '{' && line.quotation_mark_length(line.skip_whitespace(offset + 1)) > 0)
        return std::nullopt;
    return value_secret(line, name_start, offset);
}

// The secret whose key is the name in [name_start, name_end) of `line`, when the name is a secret key followed by
// one of its forms and a value.
std::optional<Secret> secret_after(SecretValueReader& line, std::size_t name_start, std::size_t name_end,
                                   LineState& state)
{
    auto const key = key_named(line.text(name_start, name_end));
    if (!key) {
        if (state.cookies && name_end < line.size() && line.at(name_end) == '=')
            return value_secret(line, name_start, name_end + 1, ValueEnd::WhitespaceOrSemicolon);
        return std::nullopt;
    }
    // A record as toString prints it: "AuthToken{value='x', expires=…}".
    if (key->kind == KeyKind::Secret && name_end < line.size() && line.at(name_end) == '{')
        return bracketed_secret(line, name_start, name_end);

    auto const closing_quote = line.quotation_mark_length(name_end);
    auto const key_end = name_end + closing_quote;
    auto const separator_start = line.skip_whitespace(key_end);
    auto const separator = separator_length(line, separator_start, key->option);
    std::size_t value_start = 0;
    if (separator > 0)
        value_start = line.skip_whitespace(separator_start + separator);
    else if (key->spaced && closing_quote == 0 && (separator_start > key_end || separator_start == line.size()))
        value_start = separator_start;
    else
        return std::nullopt;
    if (value_start >= line.size()) {
        state.value_on_next_line = key->kind != KeyKind::Cookies;
        return std::nullopt;
    }
    if (key->kind == KeyKind::Cookies) {
        state.cookies = true;
        return std::nullopt;
    }

    auto secret = key_value_secret(line, name_start, value_start, key->kind);
    if (!secret)
        return std::nullopt;
    if (secret->value.begin == value_start)
        mask_credentials(line, key->kind, *secret);

    // The JSON form keeps the shape of its string value: `"key": "***redacted***"`.
    secret->json = closing_quote == 1 && line.at(name_end) == '"' && name_start > 0 && line.at(name_start - 1) == '"'
        && separator == 1 && line.at(separator_start) == ':' && secret->value.begin == value_start + 1
        && line.at(value_start) == '"';
    if (secret->json) {
        secret->mask_begin = key_end;
        secret->mask_end = secret->value.after;
    }
    return secret;
}

// A value that is itself a key, with its own value beyond it ("--accessToken --session x",
// "\"accessToken\":\"clientToken\": \"x\""), stays: the key that follows masks what comes after it.
bool leads_to_next_secret(Secret const& secret, Secret const& next)
{
    return next.name_start == secret.value.begin && next.value.begin >= secret.value.end;
}

// Writes a line with its secrets masked, taking them in the order of their keys. Each is held until the next one
// shows whether it only leads there; secrets that overlap or touch become one mask.
class MaskedLineWriter {
public:
    MaskedLineWriter(std::string_view line, std::string& out) : m_line(line), m_out(out) { }

    void add(Secret const& secret)
    {
        if (m_held && !leads_to_next_secret(*m_held, secret))
            write(*m_held);
        m_held = secret;
    }

    void finish()
    {
        if (m_held)
            write(*m_held);
        m_out.append(m_line.substr(m_copied));
    }

private:
    void write(Secret const& secret)
    {
        if (m_masked && secret.mask_begin <= m_copied) {
            m_copied = std::max(m_copied, secret.mask_end); // Within or past the mask just written: one mask.
            return;
        }
        m_out.append(m_line.substr(m_copied, secret.mask_begin - m_copied));
        if (secret.json) {
            m_out.append(": \"").append(redaction_mask);
            if (secret.value.after > secret.value.end)
                m_out.push_back('"');
        } else {
            m_out.append(redaction_mask);
        }
        m_copied = secret.mask_end;
        m_masked = true;
    }

    std::string_view m_line;
    std::string& m_out;
    std::optional<Secret> m_held;
    std::size_t m_copied = 0;
    bool m_masked = false;
};

// Whether a plain value ends in a scheme word, whose credentials would follow the run ("accessToken=Bearer x").
bool ends_in_scheme(SecretValueReader& line, SecretValue const& value)
{
    if (value.end - value.begin < scheme_length)
        return false;
    auto const last = line.text(value.end - scheme_length, value.end);
    return equals_ignoring_ascii_case(last, bearer) || equals_ignoring_ascii_case(last, xbox_live_scheme);
}

// A run already masked whole in which no value can start a quotation, a list or an encoding: a secret key or plain
// name inside it with room for a separator before the run's end has its value inside the run too, so reading it
// changes nothing. Passing over those keeps a line of thousands of keys in one run quick.
struct MaskedRun {
    std::size_t from = 1;
    std::size_t end = 0;

    [[nodiscard]] bool holds(std::size_t name_start, std::size_t name_end) const
    {
        return name_start >= from && name_end + 1 < end;
    }
};

bool changes_nothing_inside_masked_run(std::optional<Key> const& key)
{
    // Schemes, headers and options may take a value past white space; a cookie header changes the rest of the line.
    return !key || ((key->kind == KeyKind::Secret || key->kind == KeyKind::Secrets) && !key->spaced);
}

// Masks every secret of the line; keys inside another's value are found too, and their values masked with it.
void append_redacted_line(SecretValueReader& line, LineState& state, MaskedLineWriter& out)
{
    state.cookies = false;
    std::size_t at = 0;
    if (std::exchange(state.value_on_next_line, false)) {
        at = line.skip_whitespace(0);
        if (at == line.size())
            state.value_on_next_line = true; // A blank line between the key and its value.
        else if (auto secret = key_value_secret(line, at, at, KeyKind::Secret))
            out.add(*secret);
    }
    MaskedRun masked_run;
    while (at < line.size()) {
        auto const start = line.skip_while(at, [](char c) { return !is_name_character(c); });
        at = line.skip_while(start, [](char c) { return is_name_character(c); });
        if (start == at)
            break;
        if (masked_run.holds(start, at) && changes_nothing_inside_masked_run(key_named(line.text(start, at))))
            continue;
        auto const secret = secret_after(line, start, at, state);
        if (!secret)
            continue;
        auto const& value = secret->value;
        if (value.plain && secret->mask_begin == value.begin && secret->mask_end == value.end
            && !ends_in_scheme(line, value))
            masked_run = { value.begin, value.end };
        out.add(*secret);
    }
    out.finish();
}

} // namespace

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    out.reserve(text.size());
    LineCursor cursor(text);
    LineState state;
    bool first = true;
    while (auto const line = cursor.next()) {
        if (!first)
            out.push_back('\n');
        first = false;
        SecretValueReader reader(*line);
        MaskedLineWriter writer(*line, out);
        append_redacted_line(reader, state, writer);
        bytes_read += reader.bytes_read();
    }
    if (text.ends_with('\n'))
        out.push_back('\n');
    return out;
}

std::string redact_secrets(std::string_view text)
{
    std::size_t bytes_read = 0;
    return redact_secrets(text, bytes_read);
}

} // namespace orvane::core
