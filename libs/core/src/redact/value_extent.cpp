// Where a key's value ends, by its form, and whether it is a secret, by the key's kind and the value's shape.
#include "line_masker.hpp"

#include <algorithm>

namespace orvane::core::redact {

// A value this short is read again for the keys it holds ("auth=basic,token:x"): no byte is reread from further back.
constexpr std::size_t longest_reread_value = 64;

std::size_t LineMasker::settle(std::size_t begin, std::size_t end, std::size_t after, bool secret)
{
    if (secret)
        mask(begin, end);
    // A masked value only with a mark a key's syntax holds ("S120XQ120Zx-api-key:").
    auto const is_pair_mark = [](char c) { return c == '=' || c == ':' || c == '-'; };
    bool const reread = !secret || std::ranges::any_of(m_line.substr(begin, end - begin), is_pair_mark);
    return reread && end - begin <= longest_reread_value ? begin : after;
}

std::size_t LineMasker::value(std::size_t at, Key key, Syntax syntax)
{
    auto const size = m_line.size();
    if (key.kind == KeyKind::Cookies)
        return cookies(at);
    at += m_line[at] == 'b' && quote_at(m_line, at + 1).length == 1 ? 1 : 0; // A Python bytes literal: b'Bearer x'.
    auto const quote = quote_at(m_line, at);
    // "accessToken: Bearer x", "--accessToken --session x"; a header's scheme is its value's.
    if (leads_to_key(at, quote, syntax.first_word)
        && (key.kind != KeyKind::Header || m_key_read.key.kind != KeyKind::Scheme))
        return at;
    if (quote.length > 0)
        return quoted(at, quote, key, syntax);
    if (m_line[at] == '{' && names_pair(at + 1)) { // An object: its keys are read as any, a secret's "value" its own.
        m_value_field = m_value_field || key.kind == KeyKind::Secret;
        return at + 1;
    }
    // A list, but a keyboard's keys' ("key=[F3, F4]"); a parameter's or credential's '[' is a byte of a word.
    if (m_line[at] == '[' && key.kind != KeyKind::Parameter && key.kind != KeyKind::Credential) {
        auto const close = key.kind == KeyKind::Name ? at : bracket_close(at + 1, '['); // Masked whole to its close.
        return close == at ? at + 1 : settle(at + 1, close, close + (close < size), holds_alphanumeric(at + 1, close));
    }
    if (key.kind == KeyKind::Secrets)
        return at;
    // A scheme is the value's first word: "Bearer x", or in a header "Basic x" and one no row names ("Bot", "SSWS").
    auto end = bare_end(at, syntax, false);
    auto const first_word = m_line.substr(at, end - at);
    bool const blank_after = end < size ? is_blank(m_line[end]) : key.kind == KeyKind::Header; // "Bearer" left open.
    auto const* scheme = blank_after ? row_named(first_word, rows::schemes) : nullptr;
    bool const header = key.kind == KeyKind::Header && blank_after && (scheme || names_scheme(first_word));
    if (header || (scheme && !scheme->second.header_only)) {
        auto const credentials = skip_blanks(end);
        if (credentials == size && scheme) // An unknown scheme's word may be the credentials alone; a known one's are
            return carry(header ? Key { KeyKind::Scheme } : key, true, true); // the next word, not the next line.
        if (header) // The scheme goes with its credentials.
            return header_value(at);
        end = bare_end(credentials, syntax, scheme && scheme->second.rest_of_word);
        if (auto const opening = quote_at(m_line, credentials); opening.length > 0)
            return quoted(credentials, opening, key, syntax);
        at = credentials;
    }
    // A challenge's parameters: Bearer realm="x".
    if (auto const name_end = syntax.scheme ? run_end(m_line, at, is_word_byte) : at;
        name_end > at && m_line.substr(name_end, 2) == "=\"")
        return at;
    auto value_end = trimmed_end(at, end);
    auto secret = is_secret(at, value_end, key, syntax, end);
    if (!secret && m_quote_in_value < end) { // No secret whole: read as any text from its escaped quotation mark.
        end = m_quote_in_value;
        value_end = trimmed_end(at, end);
        secret = is_secret(at, value_end, key, syntax, end);
    }
    return settle(at, value_end, end, secret);
}

std::size_t LineMasker::quoted(std::size_t at, Spelled quote, Key key, Syntax syntax)
{
    auto const size = m_line.size();
    bool const plain = quote.length == 1;
    std::string_view const triple = quote.mark == '"' ? "\"\"\"" : "'''";
    auto const open_length = plain && m_line.substr(at, 3) == triple ? 3 : quote.length;
    auto const inner = at + open_length;
    m_quote = { inner, quote }; // A kept value is read again: a key's name inside may start there.
    auto close = quote_close(inner, quote);
    while (plain && open_length == 3 && close < size && m_line.substr(close, 3) != triple)
        close = quote_close(close + 1, quote);
    bool const closed = close < size;
    auto after = closed ? close + open_length : size;
    bool const secret = is_secret(inner, close, key, syntax, after);
    // A word glued to a plain close goes on with an unquoted key's value, as a shell reads it ("password=""x",
    // "secret="a"b&n=1"), but a key ("auth:'x'token: y") or a quoted name ("x""token":) is none.
    if (auto const glued = after; plain && !syntax.quoted_key && after < size && is_alphanumeric(m_line[after])) {
        auto const glued_end = read_run(glued, is_word_byte);
        if (quote_at(m_line, glued_end).length == 0 && !leads_to_key(glued, {}, false)) {
            if (secret || is_secret(glued, glued_end, key, syntax, glued_end))
                mask(glued, glued_end);
            after = glued_end;
        }
    }
    if (secret && syntax.json && plain && quote.mark == '"' && open_length == 1 && closed)
        m_edits.push_back({ syntax.key_end, inner, "\": \"" });
    if (secret && !closed) {
        m_open.quote = static_cast<std::uint8_t>(1 + static_cast<unsigned>(quote.spelling) * 2 + (quote.mark == '\''));
        m_open.kind = 0;
    }
    return settle(inner, close, after, secret);
}

std::size_t LineMasker::quote_close(std::size_t from, Spelled quote)
{
    bool const plain = quote.spelling == Spelling::Plain; // Else a backslash before a spelled mark escapes it.
    auto at = from;
    for (; (at = run_end(m_line, at, is_plain_byte)) < m_line.size(); ++at) {
        if (plain && m_line[at] == '\\')
            ++at;
        else if (plain ? m_line[at] == quote.mark
                       : quote_at(m_line, at).same_as(quote) && (at == 0 || m_line[at - 1] != '\\'))
            break;
    }
    at = std::min(at, m_line.size());
    m_reads += at - from;
    return at;
}

// A cookie header's pairs: every value but an attribute's (Path=/), to its ';', a blank or a listed header's ']'.
std::size_t LineMasker::cookies(std::size_t at)
{
    auto const size = m_line.size();
    bool const listed = m_line[at] == '[';
    at += listed ? 1 : 0;
    auto const is_name_byte = [](char c) { return is_word_byte(c) || is_any_of(c, "$!*+^|~#%"); };
    while (at < size) {
        at = read_run(at, [](char c) { return is_blank(c) || c == ';'; });
        auto const name_end = read_run(at, is_name_byte);
        if (name_end == at || name_end == size || m_line[name_end] != '=')
            return at;
        auto value_end = name_end + 1;
        while (value_end < size && m_line[value_end] != ';' && space_length(m_line, value_end) == 0
               && !(listed && m_line[value_end] == ']')) {
            ++m_reads;
            value_end += std::max<std::size_t>(1, mark_at(m_line, value_end).length);
        }
        auto const end = trimmed_end(name_end + 1, value_end); // Each mark read lies inside the line.
        auto const name = m_line.substr(at, name_end - at);
        if (!is_one_of(name, rows::cookie_attributes) && holds_alphanumeric(name_end + 1, end))
            mask(name_end + 1, end);
        at = value_end;
        if (listed && at < size && m_line[at] == ']')
            return at + 1;
    }
    return size;
}

// A key's record or call: Token{value=x}, AccessToken(x); one naming its fields holds the secret in "value".
std::size_t LineMasker::record_head(std::size_t at, Key key)
{
    auto const size = m_line.size();
    char const close = m_line[at] == '{' ? '}' : m_line[at] == '(' ? ')' : ']';
    auto const field = at + 1;
    m_context = ','; // Its fields are separated by ',': a '&' or ';' inside a value is the value's.
    auto const name_end = run_end(m_line, field, is_word_byte);
    auto value_at = field;
    if (name_end > field && name_end < size && m_line[name_end] == '=') {
        // A secret's record holds it in "value", or in its only field ("AccessToken(raw=x)").
        auto const first_end = key.kind == KeyKind::Secret ? record_field_end(name_end + 1, close) : size;
        bool const only_field = first_end < size && m_line[first_end] == close;
        if (m_line.substr(field, name_end - field) != "value" && !only_field) {
            m_value_field = key.kind == KeyKind::Secret;
            return field;
        }
        value_at = name_end + 1;
    }
    if (value_at < size && m_line[value_at] == close)
        return value_at + 1;
    if (auto const quote = quote_at(m_line, value_at); quote.length > 0)
        return quoted(value_at, quote, key, {});
    auto const end = record_field_end(value_at, close);
    auto const text = m_line.substr(value_at, end - value_at);
    bool const secret = !is_stack_frame(text) && is_secret(value_at, end, key, {}, end);
    return settle(secret ? field : value_at, end, end, secret); // "value=" goes with a mask: Token{***redacted***}.
}

// A field's value: to ',' or its close, not one a word goes on from ("Token(value=a)b, n=1)"); a stretch read once.
std::size_t LineMasker::record_field_end(std::size_t at, char close)
{
    auto& known = m_field_ends[close == '}' ? 0 : close == ')' ? 1 : 2];
    if (at >= known.first && at <= known.second)
        return known.second;
    auto const size = m_line.size();
    auto const stop = std::min(size, at < known.first ? known.first : size);
    auto end = at;
    for (; end < stop; ++end) {
        auto const next = end + 1 < size ? static_cast<unsigned char>(m_line[end + 1]) : 0U;
        if (m_line[end] == ',' || (m_line[end] == close && !is_alphanumeric(static_cast<char>(next)) && next < 0x80))
            break;
    }
    m_reads += end - at;
    known = { at, end == stop && stop < size ? known.second : end };
    return known.second;
}

std::size_t LineMasker::element_text(std::size_t at, Key key)
{
    auto const end = find_first(at, m_line.size(), "<");
    return settle(at, end, end, is_secret(at, end, key, {}, end));
}

// A word's value: to white space, a pair's mark of the key's syntax before another pair, or a list element's end.
std::size_t LineMasker::bare_end(std::size_t at, Syntax syntax, bool rest_of_word)
{
    auto const size = m_line.size();
    auto const begin = at;
    m_quote_in_value = npos;
    auto const context = syntax.quoted_key ? ',' : m_context;
    // Inside a run read before as this reads it, from its first escaped quotation mark on, its end is this one's.
    auto const same_run = [&] { return m_spelled_quote.length == 0 && !rest_of_word && !syntax.list_element; };
    bool quoted_close = false;
    for (; at < size; ++at) {
        char const c = m_line[at];
        if (is_word_byte(c)) // Most of a value's bytes.
            continue;
        if (space_length(m_line, at) > 0)
            break;
        if (rest_of_word || is_blank(c))
            continue;
        // A quotation mark escaped or encoded ends a value only where one spelled alike opened before it.
        auto const mark = is_any_of(c, "&,;%\\") ? mark_at(m_line, at) : Spelled {};
        if (mark.same_as(m_spelled_quote) || (syntax.list_element && (c == ',' || c == ']')))
            break;
        // A quoted element's close (["A=1","PASSWORD=x","B=2"]), by what the value's start holds open: no memo past it.
        if (c == ',' && at > begin && is_any_of(m_line[at - 1], "\"'")) {
            quoted_close = true;
            if (context_at(begin).same_as({ 1, m_line[at - 1], Spelling::Plain }))
                break;
        }
        if (mark.spelling >= Spelling::Unicode && plays(mark, quotation) && m_quote_in_value == npos) {
            m_quote_in_value = at;
            if (begin > m_run.begin && begin < m_run.end && context == m_run.context && same_run()) {
                m_reads += at - begin;
                return m_run.end;
            }
        }
        if (plays(mark, pairing)) {
            if (at > begin && (context == '\0' || context == mark.mark) && names_pair(at + mark.length))
                break;
            at += mark.length - 1;
        }
    }
    m_reads += at - begin;
    if (m_quote_in_value != npos && !quoted_close && same_run())
        m_run = { begin, at, context };
    return at;
}

// Whether a key with its own syntax stands at `at`, after `quote` if one opens there: then the value is that key's.
bool LineMasker::leads_to_key(std::size_t at, Spelled quote, bool options_only)
{
    auto const size = m_line.size();
    auto const name = at + quote.length;
    bool digit = false;
    auto const end = read_run(name, [&digit](char c) { return (digit |= is_ascii_digit(c), is_word_byte(c)); });
    // A random word that ends as a key does ("S120XQ120Zx-api-key:") is a value; a key's name holds no digit.
    auto const word = m_line.substr(name, end - name);
    auto const key = digit || !may_be_key(word) ? std::nullopt : key_named(word);
    if (!key)
        return false;
    m_key_read = { name, *key };
    bool const blank_after = end == size || is_blank(m_line[end]);
    if (key->kind == KeyKind::Scheme && quote.length == 0)
        return blank_after;
    if (options_only || key->option)
        return key->option && quote.length == 0 && (blank_after || m_line[end] == '=');
    if (quote.length == 0 && end < size && is_any_of(m_line[end], "{([") && key->kind != KeyKind::Parameter)
        return true; // A record's key: a parameter's is none ("x: ABCPWD{").
    return (quote.length == 0 || quote_at(m_line, end).same_as(quote))
        && role_at(m_line, skip_blanks(end + quote.length), separation).length > 0;
}

// Whether a pair's name and separator follow (", user=", "&expires=", "%26v%3D").
bool LineMasker::names_pair(std::size_t at)
{
    at = skip_blanks(at);
    auto const quote = quote_at(m_line, at);
    at += quote.length;
    auto const name = at;
    at = read_run(at, is_word_byte);
    return at > name && (quote.length == 0 || quote_at(m_line, at).same_as(quote))
        && role_at(m_line, skip_blanks(at + quote.length), separation).length > 0;
}

bool LineMasker::is_secret(std::size_t begin, std::size_t end, Key key, Syntax syntax, std::size_t after)
{
    auto const value = m_line.substr(begin, end - begin);
    auto const word = value.substr(0, value.find_last_not_of(".,") + 1); // "null," as "null".
    if (!holds_alphanumeric(begin, end) || is_one_of(word, rows::kept_words) || value == redaction_mask)
        return false;
    switch (key.kind) {
    case KeyKind::Secrets:
        return false;
    case KeyKind::Parameter: { // After '?', '&' or ';', or before such a pair; a web token anywhere ("code: eyJ…").
        auto const mark = role_at(m_line, after, pairing);
        bool const paired = m_context == '&' || m_context == ';'
            || (mark.length > 0 && mark.mark != ',' && names_pair(after + mark.length));
        return (syntax.equals && paired) || keyless_token_length(m_line, begin) > 0;
    }
    case KeyKind::Credential:
    case KeyKind::Name: // A name's is no resource: "Missing key: minecraft:stone".
        return is_credential_shaped(value) && (key.kind == KeyKind::Credential || !is_resource_name(value));
    default:
        return true;
    }
}

// Whether the bytes hold a letter or digit, an escape read as the mark it stands for.
bool LineMasker::holds_alphanumeric(std::size_t begin, std::size_t end)
{
    for (auto at = begin; at < end;) {
        ++m_reads;
        char const c = m_line[at];
        if (is_alphanumeric(c) || static_cast<unsigned char>(c) >= 0x80)
            return true;
        at += std::max<std::size_t>(1, c == '%' || c == '\\' || c == '&' ? mark_at(m_line, at).length : 0);
    }
    return false;
}

} // namespace orvane::core::redact
