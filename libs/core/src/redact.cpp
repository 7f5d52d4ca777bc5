#include "keyless_secrets.hpp"
#include "log_line_prefix.hpp"
#include "secret_key_form.hpp"
#include "secret_key_names.hpp"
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

// A value masked already ("Authorization: ***redacted*** retries=3", read back from a kept log) stays as it is, and
// stands for its secret in every rule, so that masking a masked text changes nothing. Compared a byte at a time, so
// that values of other lengths are not read.
bool starts_with_mask(SecretValueReader& line, std::size_t begin, std::size_t end)
{
    if (end - begin < redaction_mask.size())
        return false;
    std::size_t matched = 0;
    while (matched < redaction_mask.size() && line.at(begin + matched) == redaction_mask[matched])
        ++matched;
    return matched == redaction_mask.size();
}

// Whether `byte` may stand after a mask that took a whole value: what ended the value (white space, a quotation mark
// or its escape, the syntax after a value), or what ended a value inside it.
bool may_follow_mask(char byte)
{
    switch (byte) {
    case '"':
    case '\'':
    case '\\':
    case '%':
    case '&':
    case ';':
    case ',':
    case '<':
    case '}':
    case ']':
    case ')':
    case '@':
        return true;
    default:
        return is_ascii_whitespace(byte) || static_cast<unsigned char>(byte) >= 0x80;
    }
}

// Whether a value starts with the mask a masking wrote: what follows a mask is what followed its value, kept by that
// masking. The session's token masked before the keys ("token:***redacted***:<profile>") is followed by the rest of
// its value, masked with it.
bool masked_already(SecretValueReader& line, SecretValue const& value)
{
    auto const end = value.begin + redaction_mask.size();
    return starts_with_mask(line, value.begin, value.end) && (end == line.size() || may_follow_mask(line.at(end)));
}

// A run without a letter or digit is syntax or prose ("Unexpected token:} at line 3"), and null, true and false
// (as in "accessToken=null," or a JSON null) say that there is no secret.
bool holds_secret(SecretValueReader& line, SecretValue const& value)
{
    if (value.begin == value.end)
        return false;
    auto literal = ""sv;
    auto const first = line.at(value.begin);
    switch (first) {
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
        // Most values start with a letter or digit: no search for one.
        if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))
            return true;
        break;
    }
    // Compared a byte at a time: "token=n=token=n=…" reads one byte past each 'n', not the whole word.
    std::size_t matched = literal.empty() ? 0 : 1;
    while (matched < literal.size() && value.begin + matched < value.end
           && line.at(value.begin + matched) == literal[matched])
        ++matched;
    if (!literal.empty() && matched == literal.size())
        return line.holds_letter_or_digit(value.begin + literal.size(), value.end);
    return line.holds_letter_or_digit(value.begin, value.end);
}

struct Secret {
    std::size_t name_start; // Of its key, or of the secret itself when it needs none.
    SecretValue value;
    std::size_t mask_begin; // What is replaced: the value, or the separator with the string of a JSON key.
    std::size_t mask_end;
    bool json;
    // What ends the value of a key that is this one's value, when this one's starts right after its separator
    // ("{Authorization=Bearer x}"): its own syntax; past white space nothing tells.
    ValueEnd nested_value_end;
    bool masked_already = false; // The mask stands there: the text stays.
    std::size_t name_end = 0;    // Past its key's name.
};

// What a line tells the keys after it, and the next line.
struct LineState {
    std::optional<OpenKey> open_key; // A key at the line's end whose value has not begun.
    std::size_t opened_at = std::string_view::npos; // Where that key starts, when it is this line's.
    bool cookies = false;            // After a cookie header, every name=value pair is a secret.
    // After a record named after a secret whose fields name what they hold ("Token[type=bearer, value=x]"), its
    // "value" field is one.
    bool secret_record = false;
    // Where a value carried from the line before starts that words follow: prose, unless masks make it one word.
    std::size_t carried_prose = std::string_view::npos;
    bool carried_words_masked = false;
    std::optional<LinePrefix> prefix; // The line's log prefix, once read.
    LastValue last;
};

LinePrefix const& prefix_of(SecretValueReader& line, LineState& state)
{
    if (!state.prefix)
        state.prefix = line_prefix(line);
    return *state.prefix;
}

void leave_open(LineState& state, std::size_t name_start, KeyKind kind, ValueEnd value_end, char open_quote = '\0')
{
    // A quoted value open at the line's end holds every key after it: its mark stays, and the last key's value is
    // what the next line holds when the mark does not close there.
    bool const key_in_quote = state.open_key && state.open_key->open_quote != '\0';
    auto inner_quote = '\0';
    if (key_in_quote)
        inner_quote = std::exchange(open_quote, state.open_key->open_quote);
    state.open_key = OpenKey { kind, value_end, LinePrefixKind::None, 0, open_quote, inner_quote, key_in_quote };
    state.opened_at = name_start;
}

// The secret between the brackets at `open` ("[\"x\"]", "Token{value=x}"), when they hold one. Brackets that open
// with the mask were masked already: the mask of a key inside may have taken the closing bracket with it
// ("[\"a\", {token=b]c}]" masked), and the brackets stay as they are.
std::optional<Secret> bracketed_secret(SecretValueReader& line, std::size_t name_start, std::size_t open)
{
    auto const close = line.closing_bracket(open);
    if (starts_with_mask(line, open + 1, close)) {
        auto const end = open + 1 + redaction_mask.size();
        auto secret = Secret { name_start, { open + 1, end, end }, open + 1, end, false, ValueEnd::Whitespace };
        secret.masked_already = true;
        return secret;
    }
    if (!line.holds_letter_or_digit(open + 1, close))
        return std::nullopt;
    auto const after = close < line.size() ? close + 1 : close;
    return Secret { name_start, { open + 1, close, after }, open + 1, close, false, ValueEnd::Whitespace };
}

// The secret of the value at `offset`, which a key starting at `name_start` leads to.
std::optional<Secret> value_secret(SecretValueReader& line, std::size_t name_start, std::size_t offset,
                                   ValueEnd value_end)
{
    auto value = line.read_value(offset, value_end);
    if (masked_already(line, value)) {
        auto const mask_end = value.begin + redaction_mask.size();
        if (value.end > mask_end)
            value = { value.begin, mask_end, mask_end };
        auto secret = Secret { name_start, value, value.begin, value.end, false, ValueEnd::Whitespace };
        secret.masked_already = true;
        return secret;
    }
    if (!holds_secret(line, value))
        return std::nullopt;
    return Secret { name_start, value, value.begin, value.end, false, ValueEnd::Whitespace };
}

// A scheme word in a key's value: the credentials after it are the secret, the word itself stays.
bool is_scheme(std::string_view word, KeyKind key)
{
    if (word.size() != scheme_length)
        return false;
    // An Authorization header masks any other scheme with its credentials ("authorization: bearer x").
    if (word == "Bearer"sv)
        return true;
    return key != KeyKind::Header && is_scheme_name(word);
}

// Moves the mask of an unquoted value that is a scheme onto the credentials that follow it ("Bearer ***redacted***");
// after an Authorization header, another scheme is masked with them ("authorization: ***redacted***"). A scheme at
// the line's end is no secret: its credentials are on the next line, which the key is left open for (false).
bool with_credentials(SecretValueReader& line, OpenKey key, Secret& secret, LineState& state)
{
    auto const value = secret.value;
    auto const word = value.end - value.begin <= scheme_length ? line.text(value.begin, value.end) : ""sv;
    bool const scheme = is_scheme(word, key.kind);
    if (!scheme && key.kind != KeyKind::Header)
        return true;
    // Credentials follow white space; a value its syntax ended ("{token=Bearer}") has none, and its end is no place
    // to start a search the values ending at white space share.
    if (value.end < line.size() && line.whitespace_length(value.end) == 0)
        return true;
    auto const credentials_start = value.end == line.size() ? value.end : line.skip_whitespace_after_value(value.end);
    if (credentials_start == line.size() && is_scheme_name(word)) {
        leave_open(state, secret.name_start, key.kind, key.value_end);
        return false;
    }
    if (credentials_start == value.end || credentials_start == line.size())
        return true;
    SecretValueReader::SearchingAhead const ahead(line);
    if (auto const credentials = value_secret(line, secret.name_start, credentials_start, key.value_end)) {
        secret.mask_begin = scheme ? credentials->mask_begin : value.begin;
        secret.mask_end = credentials->mask_end;
        secret.masked_already = scheme && credentials->masked_already; // "Bearer ***redacted***".
    }
    return true;
}

// Whether the value of a "-key" is a credential's rather than a key of the keyboard ("hot-key: F3",
// "keybind-key: key.keyboard.f5"): a scheme with its credentials, or a token too long for a key's name.
bool shaped_like_credential(SecretValueReader& line, SecretValue const& value)
{
    constexpr std::size_t shortest_credential = 16; // Longer than any key's name but the game's "key." ones.
    auto const length = value.end - value.begin;
    if (length <= scheme_length)
        return is_scheme_name(line.text(value.begin, value.end));
    return length >= shortest_credential && !equals_ignoring_ascii_case(line.text(value.begin, value.begin + 4), "key.");
}

// The secret of a key's unquoted or quoted value in `form`, the key starting at `name_start`: its credentials too
// after a scheme or header, and the shape of a JSON string kept. Its one return lets the secret be built in place.
std::optional<Secret> value_of_key(SecretValueReader& line, std::size_t name_start, KeyForm const& form, KeyKind kind,
                                   LineState& state)
{
    auto secret = value_secret(line, name_start, form.value_start, form.value_end);
    bool const masked = secret && secret->masked_already; // Neither a scheme, nor a key of the keyboard.
    if (secret && !masked && kind == KeyKind::Credential && !shaped_like_credential(line, secret->value))
        secret.reset();
    if (secret && !masked && secret->value.begin == form.value_start
        && !with_credentials(line, { kind, form.value_end }, *secret, state))
        secret.reset();
    if (secret && secret->value.end == line.size() && secret->value.after == line.size()
        && secret->value.begin == form.value_start + 1) {
        // A quoted value the line's end cut open goes on to its closing mark on the next line.
        auto const mark = line.at(form.value_start);
        if (mark == '"' || mark == '\'')
            leave_open(state, name_start, kind, form.value_end, mark);
    }
    if (secret) {
        if (form.tight)
            secret->nested_value_end = form.value_end;
        // The JSON form keeps the shape of its string value: `"key": "***redacted***"`.
        secret->json = form.json && secret->value.begin == form.value_start + 1 && line.at(form.value_start) == '"';
        if (secret->json) {
            secret->mask_begin = form.key_end;
            secret->mask_end = secret->value.after;
        }
    }
    return secret;
}

// The secret of the value in `form` after a key of `kind` that starts at `name_start`: a list masked within its
// brackets; an object none, as its keys mask their own values ({"access_token": {"value": "x"}}).
std::optional<Secret> key_value_secret(SecretValueReader& line, std::size_t name_start, KeyForm const& form,
                                       KeyKind kind, LineState& state)
{
    auto const first = line.at(form.value_start);
    if (first == '[')
        return bracketed_secret(line, name_start, form.value_start);
    if (kind == KeyKind::Secrets)
        return std::nullopt;
    if (first == '{' && line.quotation_mark(line.skip_whitespace(form.value_start + 1)).length > 0)
        return std::nullopt;
    return value_of_key(line, name_start, form, kind, state);
}

// Whether a name and '=' or ':' start at `offset`, answering where the name ends.
bool field_name_at(SecretValueReader& line, std::size_t offset, std::size_t& name_end)
{
    name_end = line.skip_while(offset, is_name_character);
    if (name_end == offset || name_end >= line.size())
        return false;
    auto const separator = line.at(name_end);
    return separator == '=' || separator == ':';
}

// Whether the record opening at `open` names what its fields hold ("Ticket[type=player, level=31]"): its first field
// a name and '=' or ':', the name not "value" ("Token[value=x]" is a secret's record), a plain word, then the next
// field (a lone "AccessToken(dGVzdA==)" may be a token). Only the first field is read: a comma further on may lie
// inside another record, or a mask.
bool names_its_fields(SecretValueReader& line, std::size_t open)
{
    std::size_t name_end = 0;
    if (!field_name_at(line, open + 1, name_end) || equals_ignoring_ascii_case(line.text(open + 1, name_end), "value"sv))
        return false;
    auto const value_end = line.skip_while(name_end + 1, is_name_character);
    if (value_end >= line.size() || line.at(value_end) != ',')
        return false;
    auto const next = line.skip_while(value_end + 1, [](char c) { return c == ' '; });
    return field_name_at(line, next, name_end);
}

// Whether a record named after a secret starts at `offset` ("Ticket[", "AccessToken("), a value that masks itself. A
// record is printed under its class's name, which starts with a capital.
bool opens_secret_record(SecretValueReader& line, std::size_t offset)
{
    auto const first = line.stopped_at(offset);
    if (first < 'A' || first > 'Z')
        return false;
    auto const name_end = line.skip_while(offset, is_name_character);
    if (name_end == offset || name_end >= line.size())
        return false;
    auto const after = line.at(name_end);
    if (after != '[' && after != '{' && after != '(')
        return false;
    auto const name = line.text(offset, name_end);
    auto const key = may_be_key_name(name) ? key_named(name) : std::nullopt;
    return key && key->kind == KeyKind::Secret;
}

// The secret whose key is `key`, the name in [name_start, name_end) of `line`, when a value's form follows it.
std::optional<Secret> secret_after(SecretValueReader& line, std::size_t name_start, std::size_t name_end, Key key,
                                   LineState& state)
{
    AroundName const around { name_start > 0 ? line.at(name_start - 1) : '\0',
                              name_end < line.size() ? line.at(name_end) : '\0' };
    if (key.kind == KeyKind::Secret) {
        auto const record = record_after(around);
        if (record != Record::None && names_its_fields(line, name_end)) {
            state.secret_record = true;
            return std::nullopt; // Its fields' keys mask their own values, "value" among them.
        }
        switch (record) {
        case Record::Bracketed:
            return bracketed_secret(line, name_start, name_end);
        case Record::Parenthesized:
            return value_secret(line, name_start, name_end + 1, ValueEnd::Field);
        case Record::None:
            break;
        }
    }
    auto const form = key_form(line, name_start, name_end, around, key, state.last);
    if (!form)
        return std::nullopt;
    if (form->value_start >= line.size()) {
        if (key.kind != KeyKind::Cookies)
            leave_open(state, name_start, key.kind, form->value_end);
        return std::nullopt;
    }
    if (key.kind == KeyKind::Cookies) {
        state.cookies = true;
        return std::nullopt;
    }
    if (opens_secret_record(line, form->value_start))
        return std::nullopt; // "ticket: Ticket[type=player, …]": the record tells what it holds.

    return key_value_secret(line, name_start, *form, key.kind, state);
}

// Whether `byte` ends an address's authority: its path, query or fragment begins, or the text around it goes on.
bool ends_authority(char byte)
{
    return byte == '/' || byte == '?' || byte == '#' || is_ascii_whitespace(byte) || byte == '"' || byte == '\''
        || byte == '<' || byte == '>' || byte == '\\' || byte == '[' || byte == ']';
}

// The password in the user part of an address whose scheme is `name`, at [name_start, name_end)
// ("https://steve:x@host/repo"): from the first ':' to the last '@' of its authority, `name_end` then moved there.
std::optional<Secret> address_password(SecretValueReader& line, std::string_view name, std::size_t name_start,
                                       std::size_t& name_end)
{
    // A scheme starts with a letter: the numbers of "12:34:56" are not looked past.
    bool const letter = (name.front() | 0x20) >= 'a' && (name.front() | 0x20) <= 'z';
    if (!letter || name_end + 3 > line.size() || line.at(name_end) != ':'
        || line.text(name_end + 1, name_end + 3) != "//"sv)
        return std::nullopt;
    auto const none = line.size();
    auto colon = none;
    auto at_sign = none;
    for (auto offset = name_end + 3; offset < line.size(); ++offset) {
        auto const byte = line.at(offset);
        if (ends_authority(byte))
            break;
        if (byte == '@')
            at_sign = offset;
        else if (byte == ':' && colon == none)
            colon = offset;
    }
    if (at_sign == none || colon > at_sign || !line.holds_letter_or_digit(colon + 1, at_sign))
        return std::nullopt;
    name_end = at_sign; // The user's name is no key: the scan for names goes on past the user part.
    return Secret { name_start, { colon + 1, at_sign, at_sign }, colon + 1, at_sign, false, ValueEnd::Whitespace };
}

// The secret the name in [name_start, `at`) of `line` leads to: a key's value, a cookie's value after a cookie header,
// or the password of an address whose scheme it is (`at` then moving past its user part).
std::optional<Secret> secret_of_name(SecretValueReader& line, std::string_view name, std::size_t name_start,
                                     std::size_t& at, std::optional<Key> const& key, LineState& state)
{
    if (key)
        return secret_after(line, name_start, at, *key, state);
    if (state.cookies && at < line.size() && line.at(at) == '=')
        return value_secret(line, name_start, at + 1, ValueEnd::Cookie);
    return address_password(line, name, name_start, at);
}

// A value that is itself a key, with its own value beyond it ("--accessToken --session x",
// "\"accessToken\":\"clientToken\": \"x\""), stays: the key that follows masks what comes after it.
bool leads_to_next_secret(Secret const& secret, Secret const& next)
{
    // A value that only starts with a key's name goes on past it ("S120XQ120Zx-api-key: abc"): it is a secret.
    return next.name_start == secret.value.begin && secret.value.end <= next.name_end
        && next.value.begin >= secret.value.end;
}

// Writes a line with its secrets masked, taking them in the order of their keys. Each is held until the next one
// shows whether it only leads there; secrets that overlap or touch become one mask, but for the closing mark of a
// quoted value or brackets: a mask that took it would let the next masking read the value on past it.
class MaskedLineWriter {
public:
    MaskedLineWriter(std::string_view line, std::string& out) : m_line(line), m_out(out) { }

    void add(Secret const& secret)
    {
        m_first_mask_begin = std::min(m_first_mask_begin, secret.mask_begin);
        if (m_holding && !leads_to_next_secret(m_held, secret))
            write(m_held);
        // Built field by field into a plain member: a copy of the whole struct (or into an optional) has GCC build it
        // on the stack with byte-wide stores of its flags and read it back 16 bytes at a time, which stalls on every
        // key of a line of many ("a&token=b&token=b…" masks about a quarter slower).
        m_held = Secret { .name_start = secret.name_start,
                          .value = secret.value,
                          .mask_begin = secret.mask_begin,
                          .mask_end = secret.mask_end,
                          .json = secret.json,
                          .nested_value_end = secret.nested_value_end,
                          .masked_already = secret.masked_already,
                          .name_end = secret.name_end };
        m_holding = true;
    }

    // Where the first secret added starts; the line's end when none was.
    [[nodiscard]] std::size_t first_mask_begin() const { return std::min(m_first_mask_begin, m_line.size()); }

    void finish()
    {
        if (m_holding)
            write(m_held);
        m_out.append(m_line.substr(m_copied));
    }

private:
    void write(Secret const& secret)
    {
        if (m_masked && secret.mask_begin <= m_copied) {
            if (secret.mask_end > m_copied && m_closing_end > m_copied) {
                m_out.append(m_line.substr(m_copied, m_closing_end - m_copied));
                m_copied = m_closing_end;
                if (secret.mask_end > m_copied) {
                    m_out.append(redaction_mask);
                    m_copied = secret.mask_end;
                }
                m_closing_end = m_copied;
                return;
            }
            m_copied = std::max(m_copied, secret.mask_end); // Within or past the mask just written: one mask.
            return;
        }
        m_out.append(m_line.substr(m_copied, secret.mask_begin - m_copied));
        if (secret.masked_already) {
            m_out.append(m_line.substr(secret.mask_begin, secret.mask_end - secret.mask_begin));
        } else if (secret.json) {
            m_out.append(": \"").append(redaction_mask);
            if (secret.value.after > secret.value.end)
                m_out.push_back('"');
        } else {
            m_out.append(redaction_mask);
        }
        m_copied = secret.mask_end;
        m_closing_end = secret.mask_end == secret.value.end ? secret.value.after : secret.mask_end;
        m_masked = true;
    }

    std::string_view m_line;
    std::string& m_out;
    Secret m_held {};
    bool m_holding = false; // Whether m_held holds a secret not yet written.
    std::size_t m_copied = 0;
    std::size_t m_closing_end = 0; // Past the closing mark that follows the last mask, when one does.
    std::size_t m_first_mask_begin = std::string_view::npos;
    bool m_masked = false;
};

// Whether a plain value ends in a scheme word, whose credentials would follow the run ("accessToken=Bearer x"). The
// many values that end at one place ("a=a=…=Bearer") read its last word once.
class SchemeAtEnd {
public:
    [[nodiscard]] bool operator()(SecretValueReader& line, SecretValue const& value)
    {
        if (value.end - value.begin < scheme_length)
            return false;
        if (value.end != m_end) {
            m_end = value.end;
            m_scheme = is_scheme_name(line.text(value.end - scheme_length, value.end));
        }
        return m_scheme;
    }

private:
    std::size_t m_end = std::string_view::npos;
    bool m_scheme = false;
};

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
    return !key
        || ((key->kind == KeyKind::Secret || key->kind == KeyKind::Secrets || key->kind == KeyKind::Credential)
            && !key->spaced);
}

Secret const& remembered(Secret const& secret, LineState& state)
{
    state.last = { secret.value.begin, secret.nested_value_end };
    return secret;
}

// Masks every secret of the line; keys inside another's value are found too, and their values masked with it.
// Whether a key and its separator start at `offset` ("max_tokens=512", "\"token\": x"): a line of its own key is
// not an earlier key's value.
bool starts_with_key(SecretValueReader& line, std::size_t offset)
{
    auto const first = line.at(offset);
    auto const name_start = first == '"' || first == '\'' ? offset + 1 : offset;
    auto const name_end = line.skip_while(name_start, is_name_character);
    auto const name = line.text(name_start, name_end);
    auto const key = may_be_key_name(name) ? key_named(name) : std::nullopt;
    if (!key)
        return false;
    AroundName const around { name_start > 0 ? line.at(name_start - 1) : '\0',
                              name_end < line.size() ? line.at(name_end) : '\0' };
    return key_form(line, name_start, name_end, around, *key, {}).has_value();
}

// Whether nothing but closing marks and white space follow `offset` ("\"x\",", "x]"): a value on a line of its own.
bool ends_its_line(SecretValueReader& line, std::size_t offset)
{
    return line.skip_while(offset, [](char c) {
        return is_ascii_whitespace(c) || c == ',' || c == ';' || c == ']' || c == '}' || c == ')';
    }) == line.size();
}

// Whether a key's name or a secret that needs none stands before `end`: a prefix that holds one is text to mask,
// not a log's prefix.
bool holds_key_name(SecretValueReader& line, std::size_t end)
{
    for (std::size_t at = 0; at < end;) {
        auto const start = line.skip_while(at, [](char c) { return !is_name_character(c); }, end);
        at = line.skip_while(start, is_name_character, end);
        auto const name = line.text(start, at);
        if (name.empty())
            continue;
        if ((may_be_key_name(name) && key_named(name))
            || (may_start_keyless_secret(name.front(), name.size()) && keyless_secret_end(line, name, at)))
            return true;
    }
    return false;
}

// The value of a key left open at the end of the line before: after this line's own log prefix (which stays), its
// lone word, a quoted value or a list; several words are prose. Answers where the scan for names goes on.
std::size_t mask_carried_value(SecretValueReader& line, OpenKey const& open, LineState& state, MaskedLineWriter& out)
{
    if (open.open_quote != '\0') {
        // The rest of a quoted value the line's end cut: up to its closing mark, when this line holds one.
        // Which of two quotations is a value's is not known: the one that closes last.
        auto end = line.closing_quotation_mark(0, open.open_quote);
        if (open.inner_quote != '\0') {
            auto const inner_end = line.closing_quotation_mark(0, open.inner_quote);
            if (inner_end < line.size() && (end == line.size() || inner_end > end))
                end = inner_end;
        }
        if (end < line.size()) {
            if (line.holds_letter_or_digit(0, end))
                out.add(Secret { 0, { 0, end, end + 1 }, 0, end, false, ValueEnd::Whitespace });
            if (!open.key_in_quote)
                return 0; // Keys inside it may mask past it.
        }
    }
    auto const& prefix = prefix_of(line, state);
    bool const after_prefix = value_stands_after(prefix, open.prefix_kind, open.prefix_label)
        && !holds_key_name(line, prefix.end);
    auto const at = line.skip_whitespace(after_prefix ? prefix.end : 0);
    if (at == line.size()) {
        state.open_key = open; // A blank line, or a prefix alone, between the key and its value.
        return at;
    }
    if (starts_with_key(line, at) || opens_secret_record(line, at))
        return at; // A key of its own, or a record that masks itself ("Token{value=x y}").
    KeyForm const form { at, at, open.value_end, false, false };
    auto secret = key_value_secret(line, at, form, open.kind, state);
    // A list or a quoted value is one whatever follows it: what the masking makes of its rest may move its end.
    bool const one_word = secret && (line.at(at) == '[' || secret->value.begin > at);
    if (!secret)
        return at;
    auto const words_from = std::max(secret->value.after, secret->mask_end);
    if (one_word || state.carried_words_masked || ends_its_line(line, words_from)) {
        secret->name_end = at;
        out.add(remembered(*secret, state));
    } else {
        state.carried_prose = at;
    }
    return at;
}

// Records the log prefix of the line whose key is left open, for the next line to repeat: a prefix before the key
// and before every secret of its line (a value carried from the line before is none).
void note_key_line_prefix(SecretValueReader& line, LineState& state, std::size_t first_mask_begin)
{
    if (!state.open_key || state.opened_at == std::string_view::npos)
        return;
    auto const& prefix = prefix_of(line, state);
    if (prefix.kind != LinePrefixKind::None && prefix.end <= std::min(state.opened_at, first_mask_begin)) {
        state.open_key->prefix_kind = prefix.kind;
        state.open_key->prefix_label = prefix.label;
    }
}

// The key a name is: one of the secret keys, or "value" in a record named after a secret.
std::optional<Key> key_of(std::string_view name, LineState const& state)
{
    if (may_be_key_name(name))
        return key_named(name);
    if (state.secret_record && equals_ignoring_ascii_case(name, "value"sv))
        return Key { .kind = KeyKind::Secret, .spaced = false, .option = false };
    return std::nullopt;
}

// Masks every secret of the line; keys inside another's value are found too, and their values masked with it.
void mask_line(SecretValueReader& line, LineState& state, MaskedLineWriter& out)
{
    std::size_t at = 0;
    if (auto const open = std::exchange(state.open_key, std::nullopt))
        at = mask_carried_value(line, *open, state, out);
    MaskedRun masked_run;
    SchemeAtEnd ends_in_scheme;
    while (at < line.size()) {
        auto const [start, name_end] = line.next_run(at, is_name_character);
        at = name_end;
        if (start == at)
            break;
        auto const name = line.text(start, at);
        auto const key = key_of(name, state);
        if (!key) {
            if (may_start_keyless_secret(name.front(), name.size()) && !masked_run.holds(start, at)) {
                if (auto const end = keyless_secret_end(line, name, at)) {
                    out.add(Secret { start, { start, *end, *end }, start, *end, false, ValueEnd::Whitespace, false, at });
                    at = *end;
                    continue;
                }
            }
            // Most words are followed by neither a cookie's '=' nor an address's ':'.
            auto const after = at < line.size() ? line.stopped_at(at) : '\0';
            if (after != ':' && (after != '=' || !state.cookies))
                continue;
        }
        if (masked_run.holds(start, at) && changes_nothing_inside_masked_run(key))
            continue;
        auto secret = secret_of_name(line, name, start, at, key, state);
        if (!secret)
            continue;
        secret->name_end = at;
        auto const& value = secret->value;
        if (value.plain && secret->mask_begin == value.begin && secret->mask_end == value.end
            && !ends_in_scheme(line, value))
            masked_run = { value.begin, value.end };
        out.add(remembered(*secret, state));
    }
    note_key_line_prefix(line, state, out.first_mask_begin());
    out.finish();
}

// Whether `text` is one word, with closing marks and white space after it: what a value carried to a line is.
bool is_one_word(std::string_view text)
{
    auto const word_end = std::find_if(text.begin(), text.end(), is_ascii_whitespace);
    return std::all_of(word_end, text.end(), [](char c) {
        return is_ascii_whitespace(c) || c == ',' || c == ';' || c == ']' || c == '}' || c == ')';
    });
}

void append_redacted_line(std::string_view text, std::optional<OpenKey>& open_key, std::string& out,
                          std::size_t& bytes_read)
{
    auto const line_start = out.size();
    auto const carried = std::exchange(open_key, std::nullopt);
    SecretValueReader line(text);
    MaskedLineWriter writer(text, out);
    LineState state { .open_key = carried };
    mask_line(line, state, writer);
    bytes_read += line.bytes_read();
    auto const carried_rest = state.carried_prose == std::string_view::npos
        ? std::string_view {}
        : std::string_view(out).substr(line_start + state.carried_prose);
    bytes_read += carried_rest.size(); // What the masking wrote is read too.
    if (!carried_rest.empty() && is_one_word(carried_rest)) {
        // The words after a carried value were one with it, as masking the line again would read them: again, with
        // that value masked.
        out.resize(line_start);
        SecretValueReader again(text);
        MaskedLineWriter rewriter(text, out);
        state = LineState { .open_key = carried, .carried_words_masked = true };
        mask_line(again, state, rewriter);
        bytes_read += again.bytes_read();
    }
    open_key = state.open_key;
}

} // namespace

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    // A mask is longer than the short values of a line of many keys ("?a=1&token=x&…" grows to twice its size and
    // more): room for half as much again spares a long text most of its moves as it grows.
    out.reserve(text.size() + text.size() / 2);
    LineCursor cursor(text);
    std::optional<OpenKey> open_key;
    bool first = true;
    while (auto line = cursor.next()) {
        if (!first)
            out.push_back('\n');
        first = false;
        // Every carriage return at a line's end is its end's: "\r\r\n" written once more would lose one each time.
        while (line->ends_with('\r'))
            line->remove_suffix(1);
        append_redacted_line(*line, open_key, out, bytes_read);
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

std::string StreamRedactor::redact_line(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    std::size_t bytes_read = 0;
    append_redacted_line(line, m_open_key, out, bytes_read);
    return out;
}

} // namespace orvane::core
