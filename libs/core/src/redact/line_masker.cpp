#include "line_masker.hpp"

#include "line_rules.hpp"
#include "word_scan.hpp"

#include <algorithm>
#include <cstring>

namespace orvane::core::redact {

namespace {

// Whether the 8 bytes of `line` from `at` on may hold an ASCII blank: one below '!', as every one is.
bool may_hold_blank(std::string_view line, std::size_t at)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, line.data() + at, 8);
    return ((bytes - ones * '!') & ~bytes & ones * 0x80) != 0;
}

// Whether `c` starts an escape, which may stand for any mark.
bool opens_escape(char c)
{
    return c == '\\' || c == '%' || c == '&';
}

// Whether `c` opens a quotation, or escapes a mark that may.
bool opens_quote(char c)
{
    return c == '"' || c == '\'' || opens_escape(c);
}

// Past the separator or two after `end`.
std::size_t past_separators(std::string_view line, std::size_t end)
{
    auto const size = line.size();
    for (int separators = 0; separators < 2 && end < size && (line[end] == ':' || line[end] == '='); ++separators)
        ++end;
    return end;
}

// Whether a quotation mark follows `end` after a separator or two with white space after each ("password: \"a b"),
// which is rare: out of line, so that the common case stays short. Adds the blanks it read to `bytes_read`.
[[gnu::noinline]] bool opens_quote_past_blanks(std::string_view line, std::size_t end, std::size_t& bytes_read)
{
    auto const size = line.size();
    for (int separators = 0; separators < 2 && end < size && (line[end] == ':' || line[end] == '='); ++separators) {
        auto const value = std::min(line.find_first_not_of(token_bytes::ascii_blanks, end + 1), size);
        bytes_read += value - end - 1;
        end = value;
    }
    return end < size && opens_quote(line[end]);
}

} // namespace

void LineMasker::run(OpenKey& open, std::uint32_t from)
{
    auto resume = from;
    if (open.open || open.block)
        resume = carried(open);
    auto index = from;
    while (index < m_line.size()) {
        // The walk cuts tokens only in the run of a word a rule may take, and the blank before it: most of a line
        // is passed over a byte at a time. After a cookie header every pair is a secret: it walks every token.
        auto stop = m_cookies_end;
        // The word found to read, unless an escape before it may have taken its first bytes: a word that names a
        // secret or stands before a ':', not asked again; nor whether it lies in a mask, till a word before it is read.
        auto named = no_token;
        auto unmasked = no_token;
        if (index >= m_cookies_end) {
            auto const [word, word_end] = next_word_to_read(index);
            if (word >= m_line.size())
                break;
            bool const escaped = word > 0 && (m_line[word - 1] == '%' || m_line[word - 1] == '\\');
            if (!escaped && changes_nothing_in_mask(word, word_end)) {
                index = word_end;
                continue;
            }
            if (!escaped) {
                named = unmasked = word;
                // A word of letters and digits first, as a separator "->" or a run of dashes is not.
                if (m_line[word] != '-' && m_line[word] != '_')
                    m_read.found(make_token(word, word_end, Kind::Word, '\0', Form::Plain, true));
            }
            index = walk_start(index, word);
            stop = word + 1;
        }
        while (index < stop) {
            m_read.walked(index);
            // A lone mark of syntax not cut yet, which no rule of the walk reads, is passed by its byte: cutting and
            // keeping each cost a line of JSON keys a seventh. Out of the way of the kept tokens most walks read.
            if (!m_read.kept(index) && token_bytes::lone_kind(m_line[index]) != Kind::End) [[unlikely]] {
                ++m_bytes_read;
                ++index;
                continue;
            }
            auto const token = m_read.at(index);
            // Most words are no key, start no secret, and stand before no cookie's '=' or an address's ':'.
            if (index >= resume && token.kind == Kind::Word
                && (index == named || index < m_cookies_end
                    || (token.end < m_line.size() && m_line[token.end] == ':')
                    || may_name_secret(m_line.substr(index, token.end - index)))
                && (index == unmasked || !changes_nothing_in_mask(index, token.end))) {
                unmasked = no_token;
                auto const last = word_at(index, token.end);
                m_read.walked(last);
                index = m_read.next(last);
                continue;
            }
            index = token.end;
        }
    }
    m_writer.finish();
    for (std::size_t slot = 0; slot < m_kept_values.size() && m_kept_values[0]; ++slot) { // The first filled first.
        if (m_kept_values[slot] && m_writer.reads_open(slot))
            reopen_kept_value(*m_kept_values[slot]);
    }
    // Most lines end with no '-', nor a blank after one: no private key's label.
    if (!m_line.empty() && (m_line.back() == '-' || token_bytes::is_ascii_blank(m_line.back())))
        open_private_key_block();
    note_open_key_prefix();
    open = m_open;
}

// Inlined: the walk asks it for each word a rule may take, and a call saves and restores the registers of its loop.
[[gnu::always_inline]] inline std::pair<std::uint32_t, std::uint32_t>
LineMasker::next_word_to_read(std::uint32_t from) const
{
    auto const [begin, end] = word_scan::find_word(m_line, from, [this](std::size_t word, std::size_t word_end) {
        // After '%' or '\\' an escape may have taken the run's first bytes: its word is read as a token.
        auto const before = word > 0 ? m_line[word - 1] : '\0';
        std::string_view const name(m_line.data() + word, word_end - word); // On the line: no bounds to check.
        return before == '%' || before == '\\' || (word_end < m_line.size() && m_line[word_end] == ':')
            || may_be_key(name) || (may_start_keyless(name) && starts_keyless(word, word_end)) || is_value_word(name);
    });
    return { static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end) };
}

// Asked only of a word shaped like a keyless secret's start: most such words are prose ("sodium-options",
// "expires_in"), and the walk up to one cuts every token before it for keyless() to turn it away.
bool LineMasker::starts_keyless(std::size_t word, std::size_t end) const
{
    // Its '.' may be written escaped ("%2E"): an escape's first byte passes too.
    if (m_line.substr(word, end - word).starts_with(json_web_token_start))
        return end < m_line.size() && (m_line[end] == '.' || opens_escape(m_line[end]));
    return prefixed_token_length(m_line.substr(word), m_bytes_read) > 0;
}

// Inlined: asked of each word the walk reads, most far from any mask, it costs more called than it does.
[[gnu::always_inline]] inline bool LineMasker::changes_nothing_in_mask(std::uint32_t word, std::uint32_t end)
{
    // A word that ends the line with the mask takes no value past it: a parameter's name there leaves nothing open.
    // After a cookie header every pair is a secret, whatever its key.
    bool const inside = end + 1 < m_masked_end;
    if (word < m_masked_from || (!inside && (end != m_masked_end || end != m_line.size())) || word < m_cookies_end)
        return false;
    auto const& key = key_of_word(m_line.substr(word, end - word));
    return inside ? changes_nothing(key, end) : key && key->kind == KeyKind::Parameter;
}

bool LineMasker::walk_passes_over(std::uint32_t word, std::uint32_t end)
{
    return changes_nothing_in_mask(word, end);
}

// Inlined: asked of each word the walk reads, most a few bytes past where it stands.
[[gnu::always_inline]] inline std::uint32_t LineMasker::walk_start(std::uint32_t walked_to, std::uint32_t word)
{
    using token_bytes::is_blank_byte;
    constexpr auto is_wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    auto run = word;
    // A line of keys may hold no blank at all: it is passed 8 bytes at a time.
    while (run - walked_to >= 16 && !may_hold_blank(m_line, run - 8))
        run -= 8;
    while (run > walked_to && !is_blank_byte(m_line[run - 1]))
        --run;
    auto blank = run;
    while (blank > walked_to && is_blank_byte(m_line[blank - 1]))
        --blank;
    // Unicode's white space may make the blank longer than its ASCII bytes: then the walk goes on as it stands.
    if (blank == walked_to || run == blank || is_wide(m_line[blank - 1]) || is_wide(m_line[run]))
        return walked_to;
    m_read.found(make_token(blank, run, Kind::Blank));
    if (m_line[blank - 1] == ',')
        m_read.walked(blank - 1); // The one token before a blank the rules look back at.
    return blank;
}

std::optional<Key> LineMasker::key_of(std::uint32_t index)
{
    auto const& token = m_read.at(index);
    return token.kind == Kind::Word ? key_of_word(m_read.text(index, token.end)) : std::nullopt;
}

inline std::uint32_t LineMasker::plain_pair(std::uint32_t index, std::uint32_t key_end, Key key)
{
    if (opens_plain_pair(key_end, key))
        return plain_pair_value(index, key_end, key);
    if (key_end >= m_line.size())
        return no_token;
    auto const after = m_line[key_end];
    if (token_bytes::is_blank_byte(after)) {
        bool const spaced = key.kind == KeyKind::Scheme || (key.option && key.kind == KeyKind::Secret);
        return spaced ? plain_scheme_value(index, key_end, key) : no_token;
    }
    if (after == '"') {
        if (key.kind == KeyKind::Secret)
            return plain_json_value(index, key_end);
        return key.kind == KeyKind::Scheme && !key.option ? quoted_scheme_alone(index, key_end) : no_token;
    }
    if (after != ':')
        return no_token;
    if (key.kind == KeyKind::Secret)
        return closed_before_value(index, key_end);
    return key.kind == KeyKind::Header ? plain_header_value(index, key_end) : no_token;
}

std::uint32_t LineMasker::word_at(std::uint32_t index, std::uint32_t after)
{
    // After a cookie header, "session=4" is a cookie: a secret whatever its shape; "Path=/" is its attribute.
    auto const word = m_read.text(index, after);
    bool const cookie = index < m_cookies_end && m_read.is_plain(after, Kind::Separator, '=')
        && !is_cookie_attribute(word);
    auto const key = key_of_word(word);
    if (key && !(cookie && key->kind == KeyKind::Credential)) {
        if (auto const last = plain_pair(index, after, *key); last != no_token)
            return last;
        key_at(index, *key);
        return index;
    }
    bool const value_word = is_value_word(word);
    if (m_secret_record && value_word) {
        key_at(index, { KeyKind::Secret, false });
        return index;
    }
    auto const token_end = may_start_keyless(word) ? keyless(index, word) : no_token;
    if (cookie) {
        auto const value = m_read.next(after);
        auto const closing = m_cookies_end < m_read.end() ? ']' : '\0';
        // A query's parameter on the header's line runs to its '&', past a ';' ("/login?sessionId=a;b").
        auto const around = syntax_before(index, m_read.at(m_read.before(index, 1)));
        auto const end
            = around.syntax == Syntax::Query ? ValueEnd { Syntax::Query } : ValueEnd { Syntax::Cookie, closing };
        auto read = m_read.read_value(value, end);
        // A listed cookie's value ends at the list's close, past marks that end none ("[a=b&] c=d").
        read.end = std::min(read.end, m_cookies_end);
        read.after = std::min(read.after, m_cookies_end);
        auto secret = cookie_secret(index, read);
        // A cookie named by a token masked whole: its value is masked besides, not in the token's place.
        if (secret && token_end != no_token)
            secret->name_begin = secret->name_end = after;
        add(secret);
        // Masked again, a cookie header under a mask is gone, and a value past the blank is no cookie's: the key's
        // own rules read it too, after the cookie's mask, which starts first ("key==x" masked "key=***redacted***").
        if (key && token_end == no_token && (m_cookie_header_masked || m_read.is(value, Kind::Blank)))
            key_at(index, *key);
        return index;
    }
    if (token_end != no_token)
        return token_end;
    if (opens_address(index))
        return address_password(index);
    if (value_word)
        value_before_its_key(index);
    return index;
}

void LineMasker::key_at(std::uint32_t index, Key key)
{
    auto const after = m_read.next(index);
    auto const next = m_read.at(after);
    auto const before = m_read.at(m_read.before(index, 1));
    bool const mark_before = before.kind == Kind::Mark;
    // Not a method's frame ("Parser.nextToken(Parser.java:70)"), but a call with a string ("client.setToken(\"x\")").
    if (key.kind == KeyKind::Secret && next.kind == Kind::Open
        && !(next.byte == '(' && mark_before && (before.byte == '.' || before.byte == '$')
             && !m_read.is(next.end, Kind::Quote)))
        return record(index, after);
    if (mark_before && before.byte == '<' && next.kind == Kind::Mark && next.byte == '>') {
        if (!m_read.is(next.end, Kind::Blank)) // "List<Token> tokens" is a type.
            value_of_key(index, next.end, key, { Syntax::Element }, Shape {});
        return;
    }
    // An element named by its key, its value an attribute: <password value="x"/>.
    if (mark_before && before.byte == '<' && next.kind == Kind::Blank && value_attribute(index, next.end, key))
        return;
    // A dotted name is quoted whole: "rcon.password".
    auto opening = before;
    for (std::size_t back = 1; next.kind == Kind::Quote && opening.kind == Kind::Mark && opening.byte == '.'
         && m_read.is(m_read.before(index, back + 1), Kind::Word);
         back += 2) {
        opening = m_read.at(m_read.before(index, back + 2));
    }
    bool const quoted = opening.kind == Kind::Quote && next.kind == Kind::Quote && next.byte == opening.byte
        && next.form == opening.form;
    auto const key_end = quoted ? next.end : after;
    if (quoted && attribute_value(index, key_end, key))
        return;
    auto at = m_read.skip_blank(key_end);
    bool const blank_after = at > key_end;
    int separators = 0;
    bool single_colon = false;
    bool equals = false;
    bool encoded = false;
    auto separators_end = key_end;
    for (; separators < 2 && at < m_read.end(); ++separators) {
        auto const token = m_read.at(at);
        if (token.kind != Kind::Separator
            && !(key.option && token.kind == Kind::Mark && token.byte == ',' && token.form == Form::Plain))
            break;
        single_colon = separators == 0 && token.kind == Kind::Separator && token.byte == ':'
            && token.form == Form::Plain;
        equals |= token.byte == '=';
        encoded |= token.form == Form::Percent;
        // A hash another language prints ("{\"token\" => \"x\"}") separates by "=>".
        bool const arrow = token.byte == '=' && token.form == Form::Plain && token.end < m_line.size()
            && m_line[token.end] == '>';
        separators_end = arrow ? m_read.next(token.end) : token.end;
        at = m_read.skip_blank(separators_end);
    }
    bool const spaced = (key.option || key.kind == KeyKind::Scheme) && (!quoted || key.option)
        && (blank_after || at >= m_read.end());
    if (separators == 0 && !spaced) {
        // A key's words split by a blank in prose ("access token X"): the word after it, when it looks random and
        // holds no mask (which took a key's value inside it); the mask alone is one, as masking again reads it.
        if (blank_after && key.kind == KeyKind::Secret && !quoted && at < m_read.end()) {
            auto const value = m_read.read_value(at, {});
            if (m_read.masked_at(at)
                || (m_read.is(at, Kind::Word) && looks_random(m_read.text(value.begin, value.end))
                    && !m_read.holds(LineReader::Sought::Mask, value.begin, value.end)))
                value_of_key(index, at, key, {}, Shape {});
        }
        return;
    }
    bool const json = quoted && next.byte == '"' && next.form == Form::Plain && separators == 1 && single_colon;
    Shape const shape { .tight = separators > 0 && at == separators_end, .quoted_key = quoted, .json = json,
                        .key_end = key_end };
    ValueEnd end;
    if (quoted)
        end = { Syntax::Record };
    else if (index == m_last_value && (shape.tight || separators == 0)) // A blank after its separators ends it.
        end = m_last_end;
    else if (auto const around = syntax_before(index, before);
             shape.tight || (around.syntax == Syntax::Record && !key.option))
        end = around; // A record's field ends at its ',' after a blank too ("{a: 1, password: x, b: 2}").
    end.encoded = encoded;
    // A YAML block's indicator ("password: |", "token: >-") puts the value on the lines after it.
    if (at < m_read.end() && (m_line[at] == '|' || m_line[at] == '>')) {
        auto const stop = std::min(m_line.find_first_not_of("-+ \t", at + 1), m_line.size());
        m_bytes_read += std::min(stop + 1, m_line.size()) - at;
        if (stop == m_line.size())
            at = m_read.end();
    }
    if (at >= m_read.end()) {
        if (key.kind != KeyKind::Cookies && key.kind != KeyKind::Parameter)
            leave_open(index, key, end, quoted || equals);
        return;
    }
    if (key.kind == KeyKind::Cookies) {
        // A mask written past it took it too: the last one added may be a key's inside that one.
        m_cookie_header_masked = m_writer.takes(index) || index < m_writer.copied();
        // A header map as Java prints one lists them: "{Cookie=[a=x; b=y], Accept=[*/*]}".
        auto const first_name = m_read.next(at);
        bool const listed = shape.tight && equals && m_read.is(at, Kind::Open, '[') && m_read.is(first_name, Kind::Word)
            && m_read.is_plain(m_read.next(first_name), Kind::Separator, '=');
        // One among another header's pairs ends none of them: masked again, that header's reach is the same.
        m_cookies_end = std::max(m_cookies_end, listed ? m_read.closing_bracket(at) : m_read.end());
        return;
    }
    if (!opens_secret_record(at))
        value_of_key(index, at, key, end, shape);
}

bool LineMasker::changes_nothing(std::optional<Key> const& key, std::uint32_t end)
{
    // Schemes, headers and options may take a value past white space, and a value that opens a quotation mark after
    // its separators may close past the mask ("password=a,token:\"b c\""); other keys change nothing in the mask.
    if (!key)
        return true;
    if ((key->kind != KeyKind::Secret && key->kind != KeyKind::Secrets && key->kind != KeyKind::Credential)
        || key->option)
        return false;
    auto const at = past_separators(m_line, end);
    if (at >= m_line.size() || opens_quote(m_line[at]))
        return at >= m_line.size();
    return at == end || !token_bytes::is_ascii_blank(m_line[at])
        || !opens_quote_past_blanks(m_line, end, m_bytes_read);
}

void LineMasker::value_of_key(std::uint32_t name, std::uint32_t at, Key key, ValueEnd end, Shape shape)
{
    if (auto const secret = key_value(name, at, key, end, shape))
        note_value(at, end, shape.tight || end.syntax == Syntax::Record, *secret);
}

} // namespace orvane::core::redact
