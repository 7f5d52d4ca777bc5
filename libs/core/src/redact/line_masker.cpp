// The scan of a line: its words, the syntax after each key, what a line leaves to the next, and the masked copy.
#include "line_masker.hpp"

#include <algorithm>
#include <array>

namespace orvane::core::redact {

// A token that needs no key starts with a word this long at least: "eyJ" and a header, an issuer's prefix and body.
constexpr std::size_t shortest_keyless_word = 10;

// The marks of syntax the scan stops at besides words, with the context each sets (m_context's), 1 where none.
constexpr auto marks = [] {
    std::array<char, 256> table {};
    for (char const c : std::string_view("<>/\"'%\\& \t\x1b"))
        table[static_cast<unsigned char>(c)] = 1;
    table['?'] = table['#'] = '&';
    table['{'] = table['('] = table['['] = table[','] = ',';
    table[';'] = ';';
    return table;
}();

void LineMasker::mask(std::size_t begin, std::size_t end)
{
    if (begin < end)
        m_edits.push_back({ begin, end, redaction_mask });
}

std::size_t LineMasker::carry(Key key, bool certain, bool first_word)
{
    // What the line opened last is what the next line goes on with: no quoted value.
    m_open = { static_cast<std::uint8_t>(static_cast<unsigned>(key.kind) + 1), certain, first_word, 0, m_open.block };
    return m_line.size();
}

void LineMasker::pass_quote(Spelled quote)
{
    if (quote.spelling != Spelling::Plain && plays(quote, quotation))
        m_spelled_quote = quote.same_as(m_spelled_quote) ? Spelled {} : quote;
}

std::size_t LineMasker::find_first(std::size_t at, std::size_t end, std::string_view what, bool whole)
{
    auto const within = m_line.substr(0, end);
    auto const found = std::min(whole ? within.find(what, at) : within.find_first_of(what, at), end);
    m_reads += found > at ? found - at : 0;
    return found;
}

void LineMasker::scan(std::size_t at, std::size_t end)
{
    auto const line = m_line; // Held in registers through the loop, which writes members.
    end = std::min(end, line.size());
    auto const from = at;
    while (at < end) {
        char const c = line[at];
        if (is_word_byte(c)) {
            // Words and the blanks between them pass here; one that may be a token, an address or a key goes to word().
            bool const plain_context = m_tag == npos && !m_value_field;
            for (;;) {
                auto const begin = at;
                at = run_end(line, at + 1, is_word_byte);
                std::string_view const text(line.data() + begin, at - begin);
                bool const key_like = may_be_key(text);
                if (key_like || !plain_context || text.size() >= shortest_keyless_word
                    || (at < line.size() && line[at] == ':' && line.substr(at).starts_with("://"))) {
                    at = word(begin, at, key_like);
                    break;
                }
                if (at + 1 >= end || line[at] != ' ' || !is_word_byte(line[at + 1]))
                    break;
                m_context = '\0'; // A blank ends a bracket's syntax.
                ++at;
            }
            continue;
        }
        if (auto const mark = marks[static_cast<unsigned char>(c)]; mark != 1) {
            if (mark != 0)
                m_context = mark;
            ++at;
            continue;
        }
        switch (c) {
        case '<':
            m_tag = at + 1 < line.size() && is_ascii_letter(line[at + 1]) ? at : npos;
            break;
        case '>':
            m_tag = npos;
            if (auto const after = at > 0 && is_ascii_digit(line[at - 1]) ? password_arguments(at + 2) : at;
                after > at + 2) { // A redis prompt's command: "127.0.0.1:6379> AUTH x".
                at = after;
                continue;
            }
            break;
        case ' ':
        case '\t':
            // A blank ends a bracket's syntax but not a pair's: "[12:00] data=x&n=1", but "{a=1, token=x&n}".
            if (m_context != '\0' && at > 0 && line[at - 1] != ',' && line[at - 1] != ';' && line[at - 1] != '&'
                && !is_blank(line[at - 1]))
                m_context = '\0';
            break;
        case '/':
            if (auto const after = at > 0 && line[at - 1] == ' ' ? password_arguments(at) : at; after > at) {
                at = after;
                continue;
            }
            break;
        default: { // A quotation mark or an escape is one mark, so that the word after it starts a word.
            if (c == '\x1b') { // A colour's escape is one mark too: "\x1b[0mpassword:".
                at = std::max(colours_end(line, at), at + 1);
                continue;
            }
            auto const found = mark_at(line, at);
            if (plays(found, pairing))
                m_context = found.mark;
            if (found.spelling != Spelling::Plain)
                pass_quote(found);
            at += std::max<std::size_t>(found.length, 1);
            m_quote = { at, plays(found, quotation) ? found : Spelled {} };
            continue;
        }
        }
        ++at;
    }
    m_reads += at - from;
    m_scanned = at;
}

std::size_t LineMasker::word(std::size_t begin, std::size_t end, bool key_like)
{
    // Every rule's reading starts here: past the line's reads, the line is hidden from here, leaving nothing open.
    if (m_reads > line_reads_per_byte * m_line.size() + line_reads_besides) {
        std::erase_if(m_edits, [begin](Edit const& edit) { return edit.begin >= begin; });
        mask(begin, m_line.size());
        m_open = { .block = m_open.block };
        return m_line.size();
    }
    std::string_view const text(m_line.data() + begin, end - begin); // The scan's word: no bounds to check.
    if (auto const length = text.size() >= shortest_keyless_word ? keyless_token_length(m_line, begin) : 0) {
        mask(begin, begin + length);
        return begin + length;
    }
    if (m_line.substr(end, 3) == "://")
        return address(end + 3);
    // "-----BEGIN OPENSSH PRIVATE KEY-----" and its kin.
    if (auto const head_end = std::min(end + 64, m_line.size());
        text == "-----BEGIN" && find_first(end, head_end, "PRIVATE KEY-----", true) < head_end) {
        m_open.block = 1;
        return m_line.size();
    }
    if (auto const after = m_tag != npos && is_one_of(text, rows::attribute_key_names) ? attribute_named_key(end) : 0)
        return after;
    auto key = begin == m_key_read.at ? m_key_read.key : key_like ? key_named(text) : std::nullopt;
    if (!key && m_value_field && text.size() >= 5 && equals_ignoring_ascii_case(text.substr(text.size() - 5), "value"))
        key = Key { KeyKind::Secret };
    return key ? key_syntax(begin, end, *key) : key_like && !m_command ? password_option(begin, end) : end;
}

// After a key's name: its closing quote, then a tag's, an option's, a scheme's or a record's form, or a separator.
std::size_t LineMasker::key_syntax(std::size_t begin, std::size_t end, Key key)
{
    auto const size = m_line.size();
    auto const opening = m_quote.end == begin ? m_quote.spelled : Spelled {};
    auto at = end;
    if (opening.length > 0 && quote_at(m_line, at).same_as(opening)) {
        at += opening.length;
        pass_quote(opening); // The name's quotation, if spelled otherwise than plain, closes here.
    }
    if (begin > 0 && m_line[begin - 1] == '<' && at < size) {
        if (m_line[at] == '>')
            return element_text(at + 1, key);
        if (m_line[at] == ' ') {
            m_tag = begin - 1;
            search_tag(key);
            return at;
        }
    }
    Syntax syntax { .key_end = end };
    if (key.kind == KeyKind::Parameter && m_context == ';' && m_line.substr(0, begin).ends_with(" ; "))
        m_context = '\0'; // sudo's record parts its words so ("TTY=pts/0 ; PWD=/home/x"): no query's pairs.
    if (key.kind == KeyKind::Scheme) {
        if (at == size || is_blank(m_line[at])) {
            syntax.first_word = true;
            syntax.scheme = begin != m_key_read.at; // A secret's value is no challenge ("token: Bearer j8=\"x").
            return next_word(at, key, syntax);
        }
        key.kind = KeyKind::Secret; // "Bearer": x or {"Bearer": "x"}: a key as any secret's.
    }
    if (key.option) // Not a sentence's: "options --user and --pass."
        return m_line[end - 1] == '.' && (end == size || is_blank(m_line[end])) ? end : option_value(at, key);
    if (at < size && (m_line[at] == '{' || m_line[at] == '(' || m_line[at] == '[') && opening.length == 0
        && (key.kind == KeyKind::Secret || key.kind == KeyKind::Credential || key.kind == KeyKind::Name))
        return record_head(at, key);
    auto const separator_at = skip_blanks(at);
    auto const separator = role_at(m_line, separator_at, separation);
    if (separator.length == 0)
        return prose_value(at, key, m_line.substr(begin, end - begin));
    auto const value_at = skip_blanks(separator_at + separator.length);
    syntax.equals = separator.mark == '=';
    syntax.json = opening.length == 1 && opening.mark == '"' && at > end && separator.mark == ':';
    syntax.quoted_key = at > end;
    if (value_at == size) {
        // Joined words ("accessToken:", "api-key:") leave no doubt; prose's "refresh token:" and "X-Auth-Token:" do.
        auto const name = m_line.substr(begin, end - begin);
        bool const compound = std::ranges::adjacent_find(name, [](char before, char c) {
            return c == '_' || c == '.' || (is_ascii_letter(before) && c >= 'A' && c <= 'Z')
                || (before == '-' && c >= 'a' && c <= 'z');
        }) != name.end();
        // A secret's key alone on its line, after the line's prefix, is plainly a label for the next line's value.
        bool const alone = key.kind == KeyKind::Secret
            && run_end(m_line, prefix_end(), is_blank) + opening.length == begin;
        return carry(key, syntax.equals || opening.length > 0 || key.kind == KeyKind::Header || compound || alone,
                     key.kind == KeyKind::Header);
    }
    // A YAML block ("password: |", "token: >-") or a .properties value ("secret=\\") goes on the next lines.
    auto const indicator = value_at + 1 + (value_at + 1 < size && is_any_of(m_line[value_at + 1], "-+"));
    if (((m_line[value_at] == '|' || m_line[value_at] == '>') && skip_blanks(indicator) == size)
        || m_line.substr(value_at) == "\\")
        return carry(key, true, false);
    // "Render pass: shadows took 3 ms", "creds: none configured": a word or a number before more words is prose.
    if (separator.mark == ':' && (m_line[end - 1] | 0x20) == 's' // As both end: most keys stop here.
        && is_one_of(m_line.substr(begin, end - begin), rows::prose_keys)) {
        auto const word_end = std::max(read_run(value_at, is_ascii_letter), read_run(value_at, is_ascii_digit));
        if (word_end > value_at && word_end < size && is_blank(m_line[word_end]) && skip_blanks(word_end) < size)
            return value_at;
    }
    return value(value_at, key, syntax);
}

std::size_t LineMasker::option_value(std::size_t at, Key key)
{
    if (key.kind == KeyKind::Secrets) // A plural option takes a list, never the next word.
        return at;
    Syntax syntax { .key_end = at, .first_word = true };
    if (auto const name_end = m_line.substr(at, 2) == " (" ? read_run(at + 2, is_word_byte) : at;
        m_line.substr(name_end, 5) == ") to ")
        at = name_end + 4; // wget's echo of its options: "Setting --password (password) to x".
    char const next = at < m_line.size() ? m_line[at] : ' ';
    if (next == '=')
        return at + 1 < m_line.size() ? value(at + 1, key, syntax) : m_line.size();
    syntax.list_element = next == ','; // An argument list: ["--accessToken","x"], [--accessToken, x].
    return syntax.list_element || is_blank(next) ? next_word(at + (syntax.list_element ? 1 : 0), key, syntax) : at;
}

// The next word's value, or, at the line's end, the key left open to the next line.
std::size_t LineMasker::next_word(std::size_t at, Key key, Syntax syntax)
{
    auto const value_at = skip_blanks(at);
    return value_at == m_line.size() ? carry(key, true, true) : value(value_at, key, syntax);
}

// A secret's key in prose: the next word when random ("access token 0f1e…"), an address key's ("webhook https://…").
std::size_t LineMasker::prose_value(std::size_t at, Key key, std::string_view name)
{
    bool const secret = key.kind == KeyKind::Secret; // Or a name's: "API key x", when x looks random.
    if ((!secret && key.kind != KeyKind::Name) || at >= m_line.size() || !is_blank(m_line[at]))
        return at;
    // A configuration's "requirepass x" (a small-letter key first, one word after it not prose), a .netrc's line.
    auto const value_at = skip_blanks(at);
    // SQL's: a key word in capitals, its value quoted ("WITH PASSWORD 'x'"); prose's "unexpected token 'x'" is none.
    if (auto const quote = quote_at(m_line, value_at); secret && quote.length == 1
        && std::ranges::all_of(name, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return quoted(value_at, quote, key, {});
    auto const value_end = read_run(value_at, [](char c) { return !is_blank(c); });
    auto const word = m_line.substr(value_at, value_end - value_at);
    bool const prose = word.ends_with('.')
        || std::ranges::all_of(word, [](char c) { return (c >= 'a' && c <= 'z') || is_any_of(c, ",!?"); });
    bool const first = run_end(m_line, 0, is_blank) == static_cast<std::size_t>(name.data() - m_line.data())
        && std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; })
        && skip_blanks(value_end) == m_line.size();
    if (secret && ((first && !prose) || m_line.starts_with("machine ") || m_line.starts_with("default ")))
        return settle(value_at, value_end, value_end, true);
    if (m_line[at] != ' ' || (secret && name.size() <= 4)) // A short name is a verb's as often: "two pass".
        return at;
    // A name's key is random in both letter cases, bcrypt's marks too ("$2a$10$…"): a fingerprint's hex is none.
    auto end = read_run(at + 1, [secret](char c) { return is_word_byte(c) || (!secret && is_any_of(c, "$/")); });
    auto const next = m_line.substr(at + 1, end - at - 1);
    if (m_line.substr(end, 3) == "://" && names_address(name))
        end = read_run(end, [](char c) { return !is_blank(c); });
    else if ((end < m_line.size() && space_length(m_line, end) == 0)
             || !(secret ? looks_random(next)
                         : next.size() >= 16 && std::ranges::any_of(next, is_ascii_digit)
                             && std::ranges::any_of(next, [](char c) { return c >= 'a' && c <= 'z'; })
                             && ascii_lowercase(next) != next))
        return at;
    mask(at + 1, end);
    return end;
}

// An address's password ("https://user:x@host"): its authority ends at its path, query, fragment or a blank.
std::size_t LineMasker::address(std::size_t at)
{
    auto end = at;
    while (end < m_line.size() && space_length(m_line, end) == 0 && !is_any_of(m_line[end], "/?#\"'<>[]"))
        ++end;
    m_reads += end - at;
    // A password holding a raw '/', '?' or '#' (base64's, "app:Qw8E/Op4x==@db"): the user part runs to the last '@'
    // before the host; not past a port ("host:8080/a@b"), nor past the next ':', where another address may start.
    auto const user = m_line.substr(at, end - at);
    auto const colon = user.find(':'); // Where the authority's first ':' stands, however far it runs.
    bool const port = colon + 1 < user.size() && user.find_first_not_of("0123456789", colon + 1) == npos;
    bool const raw = colon != npos && !port && user.find('@') == npos;
    if (auto const sign = raw ? find_first(end, m_line.size(), "@: \t\"'<>[]") : end;
        sign < m_line.size() && m_line[sign] == '@')
        end = find_first(sign, m_line.size(), "/?# \t\"'<>[]");
    // The path's tokens, once a path: an address inside it ("a://b://") goes on from where the last one stopped.
    auto const path_from = std::max(end, m_path_end);
    m_path_end = read_run(path_from, [](char c) { return !is_blank(c) && !is_any_of(c, "?#\"'<>"); });
    for (auto slash = path_from; slash < m_path_end; ++slash) {
        auto const [token, token_end] = m_line[slash] == '/' ? path_token(m_line.substr(0, m_path_end), slash)
                                                             : std::pair { slash, slash };
        mask(token, token_end);
    }
    auto const authority = m_line.substr(at, end - at);
    auto const user_end = authority.rfind('@');
    if (user_end == npos || colon > user_end || !holds_alphanumeric(at + colon + 1, at + user_end))
        return at;
    mask(at + colon + 1, at + user_end);
    return at + user_end;
}

// name="password" inside an element's tag: the tag's value attribute, or the element's text, is that key's value.
std::size_t LineMasker::attribute_named_key(std::size_t end)
{
    if (end >= m_line.size() || m_line[end] != '=')
        return 0;
    auto const quote = quote_at(m_line, end + 1); // A bare name is none: no quotation mark closes it.
    auto const name_begin = end + 1 + quote.length;
    auto const name_end = read_run(name_begin, is_word_byte);
    auto const key = key_named(m_line.substr(name_begin, name_end - name_begin));
    if (!key || !quote_at(m_line, name_end).same_as(quote))
        return 0;
    search_tag(*key);
    return name_end + quote.length;
}

// The value attribute of the tag the scan is in, else the element's text; once a tag, reading only the tag.
void LineMasker::search_tag(Key key)
{
    if (m_tag == m_tag_searched)
        return;
    m_tag_searched = m_tag;
    auto const end = find_first(m_tag + 1, m_line.size(), "<>");
    for (auto at = find_first(m_tag, end, "value", true); at < end; at = find_first(at + 1, end, "value", true)) {
        auto const separator = skip_blanks(at + 5);
        auto const value_at = separator < end && m_line[separator] == '=' ? skip_blanks(separator + 1) : end;
        if (auto const quote = is_blank(m_line[at - 1]) ? quote_at(m_line, value_at) : Spelled {}; quote.length > 0)
            return static_cast<void>(quoted(value_at, quote, key, {}));
    }
    if (end < m_line.size() && m_line[end] == '>' && m_line[end - 1] != '/')
        static_cast<void>(element_text(end + 1, key));
}

} // namespace orvane::core::redact
