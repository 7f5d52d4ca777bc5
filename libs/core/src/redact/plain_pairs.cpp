// The commonest pair, a key, a plain '=' and a word ("a&token=b", ",token=x"), read from its bytes: the general
// rules would cut a dozen tokens and search the line to read the same value. So too a log's other plain keys: a JSON
// string, an option's or a scheme's word, a header's scheme and credentials, a key that takes no value there. Anything
// less plain is left to them.
#include "line_rules.hpp"

namespace orvane::core::redact {

using namespace std::string_view_literals;
using token_bytes::is_ascii_alnum;

namespace {

// Whether a blank or the line's end stands at `at`: what ends a plain word in any syntax.
bool blank_or_end_at(std::string_view line, std::uint32_t at)
{
    return at >= line.size() || token_bytes::is_ascii_blank(line[at]);
}

// Past the word bytes from `at` on.
std::uint32_t word_end(std::string_view line, std::uint32_t at)
{
    while (at < line.size() && token_bytes::is_word_byte(line[at]))
        ++at;
    return at;
}

// The same for a word that may run long, a scheme's credentials or a dotted value's: four bytes a round, the line's
// end asked once for them. A key's short value keeps the plain loop, which returns sooner.
std::uint32_t long_word_end(std::string_view line, std::uint32_t at)
{
    using token_bytes::is_word_byte;
    std::size_t end = at;
    for (; end + 4 <= line.size(); end += 4) {
        if (!is_word_byte(line[end]))
            return static_cast<std::uint32_t>(end);
        if (!is_word_byte(line[end + 1]))
            return static_cast<std::uint32_t>(end + 1);
        if (!is_word_byte(line[end + 2]))
            return static_cast<std::uint32_t>(end + 2);
        if (!is_word_byte(line[end + 3]))
            return static_cast<std::uint32_t>(end + 3);
    }
    return word_end(line, static_cast<std::uint32_t>(end));
}

// Past the words joined by dots at `at` ("eyJhbGciOi.x.y", "XBL3.0"), its first word ending at `first`, neither null,
// true nor false, to the blank or the line's end that ends them, as the general rules read them; no_token for none. Out
// of line: most values hold no dot. Adds the bytes it read to `reads`.
[[gnu::noinline]] std::uint32_t dotted_value_end(std::string_view line, std::uint32_t at, std::uint32_t first,
                                                 std::size_t& reads)
{
    if (first >= line.size() || line[first] != '.' || is_json_literal(line.substr(at, first - at)))
        return no_token;
    auto end = first;
    while (end < line.size() && line[end] == '.')
        end = long_word_end(line, end + 1);
    reads += end + 1 - at;
    return blank_or_end_at(line, end) ? end : no_token;
}

// Past the ASCII blanks from `at` on.
std::uint32_t blanks_end(std::string_view line, std::uint32_t at)
{
    while (at < line.size() && token_bytes::is_blank_byte(line[at]))
        ++at;
    return at;
}

} // namespace

bool LineMasker::field_name_follows(std::uint32_t at)
{
    auto const name = blanks_end(m_line, at);
    auto const name_end = word_end(m_line, name);
    auto const separator = blanks_end(m_line, name_end);
    m_bytes_read += separator + 1 - at;
    m_plain_name = { name, name_end };
    // An issuer's token is masked in its place, and names nothing: the general rules tell.
    return name < name_end && is_ascii_alnum(m_line[name]) && separator < m_line.size()
        && (m_line[separator] == ':' || m_line[separator] == '=')
        && !may_start_keyless(m_line.substr(name, name_end - name));
}

bool LineMasker::ends_plain_value(std::uint32_t at, ValueEnd end)
{
    if (blank_or_end_at(m_line, at))
        return true;
    auto const mark = m_line[at];
    // The ',' before a record's next field, as its name and separator show.
    if (mark == ',')
        return end.syntax == Syntax::Record && field_name_follows(at + 1);
    if (mark != '&' || at + 1 >= m_line.size() || !is_ascii_alnum(m_line[at + 1]))
        return false;
    // A query's next parameter, or another pair after one in prose; the '&' no character reference's, as most are told
    // by the byte after without cutting the token.
    if (token_bytes::may_start_reference(m_line[at + 1])) {
        auto const& ampersand = m_read.at(at);
        if (ampersand.end != at + 1 || !LineReader::plain(ampersand, Kind::Mark, '&'))
            return false;
    }
    if (end.syntax == Syntax::Query)
        return true;
    if (end.syntax != Syntax::Prose || !end.pairs)
        return false;
    auto const name_end = word_end(m_line, at + 1);
    m_bytes_read += name_end + 1 - at;
    m_plain_name = { at + 1, name_end };
    return name_end < m_line.size() && m_line[name_end] == '='
        && !may_start_keyless(m_line.substr(at + 1, name_end - at - 1));
}

std::uint32_t LineMasker::plain_value(std::uint32_t index, std::uint32_t key_end, Key key,
                                      std::optional<ValueEnd> known_end)
{
    auto const begin = key_end + 1;
    if (begin >= m_line.size() || index < m_cookies_end || index == m_last_value || !is_ascii_alnum(m_line[begin]))
        return no_token;
    auto const end_byte = word_end(m_line, begin);
    auto const word = m_line.substr(begin, end_byte - begin);
    if (is_json_literal(word))
        return no_token;
    auto const end = known_end ? *known_end : syntax_before(index, m_read.at(m_read.before(index, 1)));
    if (!ends_plain_value(end_byte, end))
        return no_token;
    m_read.found(make_token(begin, end_byte, Kind::Word, '\0', Form::Plain, true));
    Secret secret { index, key_end, begin, end_byte, end_byte, begin, end_byte };
    // A value a blank or the line's end ends may be a scheme, which takes the credentials after it.
    bool const blank_ends = blank_or_end_at(m_line, end_byte);
    if (blank_ends && !with_credentials(index, key, end, { begin, end_byte, end_byte }, secret))
        return begin;
    note_value(begin, end, true, secret);
    return end_byte;
}

std::uint32_t LineMasker::plain_pair_value(std::uint32_t index, std::uint32_t key_end, Key key)
{
    auto end = plain_value(index, key_end, key);
    if (end == no_token)
        return no_token;
    for (;;) {
        auto const begin = key_end + 1;
        // A word the walk would take for a key or a token is left to it; past any other, the walk goes on.
        if (end == begin || may_name_secret(m_line.substr(begin, end - begin)))
            return index;
        m_read.walked(key_end);
        // A key right after the ',' or '&' that ended the value, the walk's next word, is read here as the walk would
        // read it: its tokens walked past, the key looked up.
        auto const name = end + 1;
        if (name >= m_line.size() || (m_line[end] != ',' && m_line[end] != '&') || !is_ascii_alnum(m_line[name]))
            return begin;
        auto const name_end = m_plain_name.begin == name ? m_plain_name.end : word_end(m_line, name);
        auto const next_key = key_of_word(m_line.substr(name, name_end - name));
        if (!next_key)
            return begin;
        m_read.walked(begin);
        m_read.walked(end);
        m_read.walked(name);
        m_bytes_read += name_end - name + 1;
        index = name;
        key_end = name_end;
        key = *next_key;
        // The mark just read, which no mask took, tells the syntax the next key stands in.
        auto const syntax = m_line[end] == '&' ? Syntax::Query : Syntax::Record;
        end = opens_plain_pair(key_end, key) ? plain_value(index, key_end, key, ValueEnd { syntax }) : no_token;
        if (end == no_token) {
            key_at(index, key);
            return index;
        }
    }
}

std::uint32_t LineMasker::plain_json_value(std::uint32_t index, std::uint32_t key_end)
{
    // The token walked before the key is a plain '"' where that byte starts it: told by the byte, no token cut.
    auto const colon = key_end + 1;
    auto const quote = m_read.before(index, 1);
    if (colon >= m_line.size() || m_line[colon] != ':' || quote >= m_line.size() || m_line[quote] != '"')
        return no_token;
    auto const at = blanks_end(m_line, colon + 1);
    if (at >= m_line.size() || m_line[at] != '"')
        return no_token;
    auto const begin = at + 1;
    // An empty string is none, unless it opens a string in three marks: told before any search.
    if (begin < m_line.size() && m_line[begin] == '"') {
        m_bytes_read += begin + 1 - key_end;
        return begin + 1 < m_line.size() && m_line[begin + 1] == '"' ? no_token : index;
    }
    auto const close = m_line.find('"', begin);
    if (close == std::string_view::npos || m_line.substr(begin, close - begin).find('\\') != std::string_view::npos)
        return no_token;
    auto const end = static_cast<std::uint32_t>(close);
    m_bytes_read += end + 1 - key_end;
    auto const word = m_line.substr(begin, word_end(m_line, begin) - begin);
    if (!is_ascii_alnum(m_line[begin]) || is_json_literal(word))
        return no_token;
    Secret secret { index, key_end, begin, end, end + 1, colon, end + 1 };
    secret.json = writes_json_mask(index);
    if (!secret.json) { // Only the string's words, as a quoted value's.
        secret.mask_begin = begin;
        secret.mask_end = end;
    }
    note_value(at, { Syntax::Record }, true, secret);
    return index;
}

std::uint32_t LineMasker::closed_before_value(std::uint32_t index, std::uint32_t key_end)
{
    auto const first = key_end + 1;
    auto at = first;
    while (at < m_line.size() && token_bytes::lone_kind(m_line[at]) == Kind::Close)
        ++at;
    m_bytes_read += at + 1 - first;
    return at > first && blank_or_end_at(m_line, at) ? index : no_token;
}

std::uint32_t LineMasker::quoted_scheme_alone(std::uint32_t index, std::uint32_t key_end)
{
    auto const after = key_end + 1;
    ++m_bytes_read;
    // Quoted or not, an attribute's value or not, it takes no value there: no separator, no blank, no attribute.
    return after >= m_line.size() || m_line[after] == ',' || token_bytes::lone_kind(m_line[after]) == Kind::Close
        ? index
        : no_token;
}

std::uint32_t LineMasker::plain_word_end(std::uint32_t at)
{
    if (at == m_plain_word.begin)
        return m_plain_word.end;
    if (at >= m_line.size() || !is_ascii_alnum(m_line[at]))
        return no_token;
    auto const end = long_word_end(m_line, at);
    auto const word = m_line.substr(at, end - at);
    m_bytes_read += end + 1 - at;
    bool const ended = blank_or_end_at(m_line, end);
    m_plain_word = { at, ended && !is_json_literal(word) ? end : no_token, end };
    return m_plain_word.end;
}

std::uint32_t LineMasker::plain_value_word_end(std::uint32_t at, std::uint32_t& first_word_end)
{
    auto end = plain_word_end(at);
    first_word_end = end;
    if (end == no_token && at == m_plain_word.begin) {
        first_word_end = m_plain_word.word_end;
        end = dotted_value_end(m_line, at, first_word_end, m_bytes_read);
    }
    return end;
}

// Inlined: as a call, a chain of schemes costs a twentieth more.
[[gnu::always_inline]] inline LineMasker::PlainValue LineMasker::plain_value_after_blanks(std::uint32_t at)
{
    PlainValue value { .begin = blanks_end(m_line, at) };
    value.end = plain_value_word_end(value.begin, value.first_word_end);
    return value;
}

std::uint32_t LineMasker::plain_header_value(std::uint32_t index, std::uint32_t key_end)
{
    // Its value right after the ':' ends as its syntax says: the general rules tell.
    if (key_end + 1 >= m_line.size() || !token_bytes::is_blank_byte(m_line[key_end + 1]))
        return no_token;
    auto const value = plain_value_after_blanks(key_end + 1);
    if (value.end == no_token)
        return no_token;
    auto const credentials = plain_value_after_blanks(value.end);
    if (credentials.end == no_token)
        return no_token;
    // The credentials after Bearer are masked, after any other word both: a header's value is its scheme's.
    bool const bearer = m_line.substr(value.begin, value.end - value.begin) == "Bearer"sv;
    auto const mask_begin = bearer ? credentials.begin : value.begin;
    Secret const secret { index, key_end, value.begin, value.end, value.end, mask_begin, credentials.end };
    m_read.found(make_token(value.begin, value.first_word_end, Kind::Word, '\0', Form::Plain, true));
    auto end = syntax_before(index, m_read.at(m_read.before(index, 1)));
    if (end.syntax != Syntax::Record)
        end = {};
    note_value(value.begin, end, end.syntax == Syntax::Record, secret);
    return index;
}

std::uint32_t LineMasker::plain_scheme_value(std::uint32_t index, std::uint32_t key_end, Key key)
{
    auto const first = index;
    for (;;) {
        auto const before = m_read.at(m_read.before(index, 1));
        if (before.kind == Kind::Mark && before.byte == '<') // An element's value attribute follows.
            break;
        auto const value = plain_value_after_blanks(key_end);
        if (value.end == no_token)
            break;
        auto const begin = value.begin;
        Secret secret { index, key_end, begin, value.end, value.end, begin, value.end };
        auto const word = m_line.substr(begin, value.end - begin);
        bool const scheme = word.size() <= longest_scheme && (word == "Bearer"sv || is_scheme(word));
        if (scheme) {
            auto const credentials = plain_value_after_blanks(value.end);
            if (credentials.end == no_token)
                break;
            secret.mask_begin = credentials.begin;
            secret.mask_end = credentials.end;
            m_read.found(make_token(value.end, credentials.begin, Kind::Blank));
        }
        // The tokens the walk reads next, as it would cut them: ASCII blanks before a plain word are one token.
        m_read.found(make_token(key_end, begin, Kind::Blank));
        m_read.found(make_token(begin, value.first_word_end, Kind::Word, '\0', Form::Plain, true));
        // A blank ends a plain word in any syntax, but what ends the key's value is kept for the next key, which this
        // value may be: a key's before it ("password=Bearer x"), or a record's.
        ValueEnd end {};
        if (index == m_last_value)
            end = m_last_end;
        else if (auto const around = syntax_before(index, before); around.syntax == Syntax::Record && !key.option)
            end = around;
        end.encoded = false;
        note_value(begin, end, end.syntax == Syntax::Record, secret);
        // A scheme that is a scheme's value ("Bearer Bearer x") is the walk's next word, right after the blank, and the
        // blank before its credentials sends its key here: read as the walk would read it, its tokens walked past,
        // unless a dot joins it to another word or the walk passes over it in a mask.
        if (!scheme || value.first_word_end != value.end)
            return index;
        auto const& next_key = key_of_word(word);
        if (!next_key || next_key->kind != KeyKind::Scheme || walk_passes_over(begin, value.end))
            return index;
        m_read.walked(index);
        m_read.walked(key_end);
        m_read.walked(begin);
        m_bytes_read += word.size();
        index = begin;
        key_end = value.end;
        key = *next_key;
    }
    // A key after the first, read here, that is no plain scheme's is left to the general rules, as the walk leaves it.
    if (index == first)
        return no_token;
    key_at(index, key);
    return index;
}

} // namespace orvane::core::redact
