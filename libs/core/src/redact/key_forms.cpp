#include "line_rules.hpp"

#include <algorithm>

namespace orvane::core::redact {

using namespace std::string_view_literals;
using token_bytes::is_word_byte;

namespace {

// Where a list's element from `begin` to `end` ends ("[--accessToken, X, --version, 1]"): the marks that close the
// list after it stay.
std::uint32_t element_end(std::string_view line, std::uint32_t begin, std::uint32_t end)
{
    while (end > begin && (line[end - 1] == ',' || token_bytes::lone_kind(line[end - 1]) == Kind::Close))
        --end;
    return end;
}

// Whether `text` is a user and a password as a Basic pair writes them out ("steve:hunter2"): not an address, a time,
// or a key and its own value. Adds the bytes it reads to `reads`.
bool is_user_and_password(std::string_view text, std::size_t& reads)
{
    auto const in_user = [](char c) { return is_word_byte(c) || c == '.' || c == '@'; };
    // Read to the user's end only: a line of keys whose values reach its end is read in linear time.
    auto const colon = static_cast<std::size_t>(std::ranges::find_if_not(text, in_user) - text.begin());
    reads += std::min(colon + 2, text.size());
    if (colon + 1 >= text.size() || text[colon] != ':' || text[colon + 1] == '/')
        return false;
    auto const user = text.substr(0, colon);
    // A letter of any script counts, as a byte past ASCII.
    auto const is_alnum = [](char c) {
        return token_bytes::is_ascii_alnum(c) || static_cast<unsigned char>(c) >= 0x80;
    };
    if (!std::ranges::any_of(user, token_bytes::is_ascii_letter) || key_named(user))
        return false;
    auto const password = text.substr(colon + 1);
    auto const letter = static_cast<std::size_t>(std::ranges::find_if(password, is_alnum) - password.begin());
    reads += std::min(letter + 1, password.size());
    return letter < password.size();
}

// A game's name is read no further: a line of keys whose values reach its end is read in linear time.
constexpr std::size_t longest_game_name = 64;

// Whether `text` is a name as the game writes one rather than a credential: a record's ("ChunkPos[-1, 2]",
// "ResourceKey[minecraft:…"), or a translation's or a resource's key, in lower case by the game's rules
// ("key.keyboard.f5", "minecraft:stone"). Its parts are words, not the random run a credential holds.
bool is_game_name(std::string_view text)
{
    text = text.substr(0, longest_game_name + 2);
    auto const type_end = static_cast<std::size_t>(std::ranges::find_if_not(text, is_word_byte) - text.begin());
    if (type_end > 0 && type_end + 1 < text.size() && (text[type_end] == '[' || text[type_end] == '(')
        && is_word_byte(text[type_end + 1]))
        return !looks_random(text.substr(0, type_end));
    if (text.size() > longest_game_name)
        return false;
    auto const in_key = [](char c) {
        constexpr std::string_view marks = "_-.:/,";
        return (c >= 'a' && c <= 'z') || token_bytes::is_ascii_digit(c) || marks.find(c) != std::string_view::npos;
    };
    if (!std::ranges::all_of(text, in_key))
        return false;
    // A '.' or ':' joins its parts: one that ends a sentence does not make a name.
    bool joined = false;
    for (std::size_t begin = 0; begin < text.size();) {
        auto const end = std::min(text.find_first_of(".:/,", begin), text.size());
        if (looks_random(text.substr(begin, end - begin)))
            return false;
        joined = joined
            || (end + 1 < text.size() && text[end] != '/' && text[end] != ',' && is_word_byte(text[end + 1]));
        begin = end + 1;
    }
    return joined;
}

} // namespace

ValueEnd LineMasker::syntax_before(std::uint32_t index, Token const before)
{
    auto const prior = m_read.before(index, 1);
    // A mark a mask took is gone when masking again: "token=x, b" masks "x,". A key the mask takes too is gone
    // with it, and reads its value as the first time ("auth:'g{password=x&y='z}"). The mask of a value's
    // credentials may be one added before the last: a key inside it adds its own after it.
    auto const taken = [&](std::size_t at) {
        return m_writer.takes(at) || (m_credentials_mask.first <= at && at < m_credentials_mask.second);
    };
    auto const comma = before.kind == Kind::Blank ? m_read.before(index, 2) : prior;
    if (taken(comma) && !taken(index))
        return { Syntax::Prose, '\0', true };
    if (before.kind == Kind::Mark && (before.byte == '?' || before.byte == '&'))
        return { Syntax::Query };
    if (before.kind == Kind::Open)
        return { Syntax::Record, closing_of(before.byte) };
    // So too a comma that ends a value masked whole, though a secret that needs no key inside it was masked last.
    if (m_read.is(comma, Kind::Mark, ',') && comma + 1 != m_masked_end)
        return { Syntax::Record };
    return { Syntax::Prose, '\0', true };
}

bool LineMasker::with_credentials(std::uint32_t name, Key key, ValueEnd end, Value const& value,
                                  Secret& secret)
{
    auto const word = value.end - value.begin <= longest_scheme ? m_read.text(value.begin, value.end) : ""sv;
    bool const scheme = word == "Bearer"sv || (key.kind != KeyKind::Header && is_scheme(word));
    if (!scheme && key.kind != KeyKind::Header)
        return true;
    auto const credentials = m_read.next(value.end);
    if (credentials >= m_read.end()) {
        if (!is_scheme(word))
            return true;
        leave_open(name, key, end, true);
        return false;
    }
    m_read.set_ahead(true);
    auto const in_prose = end.syntax == Syntax::Prose && end.pairs;
    auto const credentials_end = in_prose ? ValueEnd { Syntax::Credentials, '\0', true, end.encoded } : end;
    auto const found = secret_of(name, m_read.read_value(credentials, credentials_end));
    m_read.set_ahead(false);
    if (found) {
        secret.mask_begin = scheme ? found->mask_begin : secret.value_begin;
        secret.mask_end = found->mask_end;
        secret.kept = scheme && found->kept;
        m_credentials_mask = { secret.mask_begin, secret.mask_end };
    }
    return true;
}

std::optional<Secret> LineMasker::secret_of(std::uint32_t name, Value const& value)
{
    if (value.begin >= value.end)
        return std::nullopt;
    auto const name_end = name < m_read.end() ? m_read.next(name) : name;
    Secret secret { name, name_end, value.begin, value.end, value.after, value.begin, value.end };
    auto const mask_end = value.begin + redaction_mask.size();
    if (value.end >= mask_end && m_read.masked_at(value.begin)) {
        secret.value_end = secret.value_after = secret.mask_end = mask_end;
        secret.kept = true;
        return secret;
    }
    // Null, true or false is none, but after a cookie header before '=' ("null=&#34;"): a cookie so named puts its
    // mask after it, which masking again reads as this value's.
    auto from = value.begin;
    bool const cookie_name = from < m_cookies_end && m_read.is_plain(m_read.next(from), Kind::Separator, '=');
    if (auto const& token = m_read.at(from); token.kind == Kind::Word && !cookie_name) {
        auto const word = m_read.text(from, token.end);
        if (is_json_literal(word))
            from = token.end;
    }
    if (m_read.first_alnum(from, value.end) == value.end)
        return std::nullopt;
    return secret;
}

std::optional<Secret> LineMasker::key_value(std::uint32_t name, std::uint32_t at, Key key, ValueEnd end,
                                            Shape shape)
{
    auto const first = m_read.at(at);
    bool const parameter = key.kind == KeyKind::Parameter;
    if (first.kind == Kind::Open && first.byte == '[')
        return parameter ? std::nullopt : list(name, at);
    if (key.kind == KeyKind::Secrets)
        return std::nullopt;
    if (first.kind == Kind::Open && first.byte == '{' && m_read.is(m_read.skip_blank(first.end), Kind::Quote))
        return std::nullopt;
    // A challenge's parameters follow its scheme ("WWW-Authenticate: Bearer realm=\"minecraft\""): no credentials.
    if (key.kind == KeyKind::Scheme && first.kind == Kind::Word && m_read.is_plain(first.end, Kind::Separator, '=')
        && is_challenge_parameter(m_read.text(at, first.end)))
        return std::nullopt;
    auto value = m_read.read_value(at, end);
    // After a cookie header, a key's value is cut as a cookie's is: masking the line before read it to a blank that a
    // pair's mask took ("Bearer -=' x'y" masked "Bearer -='***redacted***'y").
    if (at < m_cookies_end && !value.quoted)
        value = cut_at_masked_pair(value);
    // A form's pairs hold no field after ';' ("code=a;b=c&grant_type=d"): its parameter reads on as a query's.
    if (parameter && end.syntax != Syntax::Query && !value.quoted && value.end > value.begin
        && m_read.is(value.end, Kind::Mark, ';'))
        value = m_read.read_value(at, { Syntax::Query });
    // A parameter follows a query's '?' or '&', or a form's first one stands before the '&' of the next (read on to the
    // value's blank when a mark before that '&' hid it). A form's holds no mask, which may have taken the blank that
    // ended it first. It is never quoted.
    if (parameter
        && (value.quoted
            || (end.syntax != Syntax::Query
                && ((!m_read.is(value.end, Kind::Mark, '&')
                     && !m_read.holds(LineReader::Sought::Ampersand, value.begin, value.end))
                    || m_read.holds(LineReader::Sought::Mask, value.begin, value.end))))
        && !m_read.masked_at(value.begin)) // The mask alone stays its value: a key before it reads on to it again.
        return std::nullopt;
    // An option's value follows its ',' ("--accessToken, X", "x=--accessToken, X"): no field of a record starts there.
    if (!value.quoted && value.end < m_line.size() && m_line[value.end] == ','
        && m_read.is_plain(value.end, Kind::Mark, ',') && ends_with_option(value))
        value = m_read.read_value(at, {});
    if ((key.option || key.kind == KeyKind::Scheme) && !value.quoted) {
        if (auto const last = element_end(m_line, value.begin, value.end); last < value.end && in_list(name, at))
            value.end = value.after = last;
    }
    auto secret = secret_of(name, value);
    if (!secret)
        return secret;
    // A quoted value the line's end cut, masked or not, goes on to its close on the next line: a parameter's is none.
    if (value.unclosed && first.form == Form::Plain && !parameter)
        leave_open(name, key, end, shape.quoted_key, first.byte);
    if (secret->kept || (key.kind == KeyKind::Credential && !shaped_like_credential(name, value))) {
        if (value.quoted && !value.unclosed && first.form == Form::Plain)
            watch_kept_value({ name, value.end, key, end, shape.quoted_key, first.byte, value.begin });
        return secret->kept ? secret : std::nullopt;
    }
    // Most values its syntax ends ("a&token=b") are no scheme's: only one a blank or the line's end ends is asked.
    bool const blank_ends = value.end >= m_read.end() || m_read.is(value.end, Kind::Blank);
    if (!value.quoted && blank_ends && !with_credentials(name, key, end, value, *secret))
        return std::nullopt;
    if (shape.json && value.quoted && first.form == Form::Plain && first.byte == '"' && writes_json_mask(name)) {
        secret->json = true;
        secret->mask_begin = shape.key_end;
        secret->mask_end = secret->value_after;
    }
    // One that starts at a listed header's close takes it too.
    if (m_cookies_end > 0 && at <= m_cookies_end)
        note_listed_cookie_mask(*secret);
    return secret;
}

bool LineMasker::is_value_at(std::uint32_t index)
{
    auto const& token = m_read.at(index);
    return token.kind == Kind::Word && is_value_word(m_read.text(index, token.end));
}

bool LineMasker::in_list(std::uint32_t name, std::uint32_t at)
{
    return m_read.is(m_read.before(name, 1), Kind::Open, '[')
        || m_line.substr(name, at - name).find(',') != std::string_view::npos;
}

bool LineMasker::ends_with_option(Value const& value)
{
    // Keys whose values end at the same ',' ("a=b=c=…,") ask once: a line of them is read in linear time.
    if (value.end == m_option_asked.end)
        return m_option_asked.option;
    auto begin = value.end;
    while (begin > value.begin && is_word_byte(m_line[begin - 1]))
        --begin;
    m_bytes_read += value.end - begin;
    auto const word = m_line.substr(begin, value.end - begin);
    auto const option = word.starts_with('-') ? key_named(word) : std::nullopt;
    m_option_asked = { value.end, option && option->option };
    return m_option_asked.option;
}

std::optional<Secret> LineMasker::list(std::uint32_t name, std::uint32_t open)
{
    auto const close = m_read.closing_bracket(open);
    return secret_of(name, { m_read.next(open), close, close < m_read.end() ? m_read.next(close) : close, true });
}

bool LineMasker::shaped_like_credential(std::uint32_t name, Value const& value)
{
    constexpr std::size_t shortest_credential = 16;
    auto const text = m_line.substr(value.begin, value.end - value.begin);
    if (text.size() <= longest_scheme && is_scheme(m_read.text(value.begin, value.end)))
        return true;
    // A mask in it took another key's value, which was short before: masking again reads it as the first time.
    if (m_read.holds(LineReader::Sought::Mask, value.begin, value.end)) {
        m_mask_holding_end = value.end;
        return false;
    }
    // A "key" names a keyboard's, a registry's or a translation's as often.
    auto const name_text = m_read.text(name, m_read.next(name));
    bool const key_name = holds_key_word(name_text);
    // A user and a password after their key on its line: on the next, where the value starts hangs on the masks the
    // key's line took, and masking again may read another word there.
    if (!key_name && key_named(name_text) && is_user_and_password(text, m_bytes_read))
        return true;
    if (text.size() < shortest_credential)
        return false;
    // An address says where a credential goes, not what it is: a scheme's letters, then "://". Only they are read
    // here, so that a line of keys whose values reach its end is read in linear time.
    std::size_t letters = 0;
    while (letters < text.size() && token_bytes::is_ascii_letter(text[letters]))
        ++letters;
    m_bytes_read += std::min(std::max<std::size_t>(letters + 3, 4), text.size());
    bool const address = letters > 0 && text.substr(letters, 3) == "://"sv;
    if (equals_ignoring_ascii_case(text.substr(0, 4), "key."sv) || address)
        return false;
    if (key_name)
        m_bytes_read += std::min(text.size(), longest_game_name + 2);
    return !(key_name && is_game_name(text));
}

void LineMasker::record(std::uint32_t name, std::uint32_t open)
{
    auto const first = m_read.next(open);
    auto const separator = m_read.next(first);
    auto const second = m_read.next(separator);
    auto const comma = m_read.next(second);
    if (m_read.is(first, Kind::Word) && m_read.is(separator, Kind::Separator) && !is_value_at(first)
        && m_read.is(second, Kind::Word) && m_read.is(comma, Kind::Mark, ',')
        && m_read.field_follows(m_read.next(comma))) {
        m_secret_record = true;
        return;
    }
    auto at = first;
    // A field's value that is a mask already stays, whatever names the field: a cookie's rule masked it.
    auto const field_value = m_read.skip_blank(m_read.next(separator));
    if (m_read.is(separator, Kind::Separator) && (is_value_at(at) || m_read.masked_at(field_value)))
        at = field_value;
    auto const value = m_read.read_value(at, { Syntax::Field, closing_of(m_read.at(open).byte) });
    auto secret = secret_of(name, value);
    // A quoted value keeps its marks, so that masking again reads the same value.
    if (secret && !secret->kept && !value.quoted) {
        secret->mask_begin = first;
        secret->value_end = secret->mask_end = secret->value_after;
    }
    add(secret);
}

bool LineMasker::named_attribute(std::uint32_t index, std::uint32_t key_end, Key key)
{
    auto const equals = m_read.before(index, 2);
    auto const name = m_read.before(index, 3);
    if (name == no_token || !m_read.is(name, Kind::Word) || !names_attribute_key(m_read.text(name, equals)))
        return false;
    auto const at = m_read.skip_blank(key_end);
    if (m_read.is(at, Kind::Mark, '>')) {
        value_of_key(index, m_read.next(at), key, { Syntax::Element }, Shape {});
        return true;
    }
    return value_attribute(index, at, key);
}

bool LineMasker::value_attribute(std::uint32_t index, std::uint32_t at, Key key)
{
    constexpr int most_skipped = 2;
    int skipped = 0;
    for (; !is_value_at(at); ++skipped) {
        auto const equals = m_read.next(at);
        auto const open = m_read.next(equals);
        if (skipped == most_skipped || !m_read.is(at, Kind::Word) || !m_read.is_plain(equals, Kind::Separator, '=')
            || !m_read.is_plain(open, Kind::Quote, '\0'))
            return false;
        auto const close = m_read.closing_quote(open);
        if (close == no_token || !m_read.is(m_read.next(close), Kind::Blank))
            return false;
        at = m_read.skip_blank(m_read.next(close));
    }
    auto const value_equals = m_read.skip_blank(m_read.next(at));
    if (!m_read.is_plain(value_equals, Kind::Separator, '='))
        return false;
    auto const value = m_read.skip_blank(m_read.next(value_equals));
    if (value >= m_read.end())
        return true;
    if (skipped == 0)
        value_of_key(index, value, key, {}, Shape {});
    else if (auto const secret = key_value(index, value, key, {}, Shape {}))
        m_writer.add_later(*secret); // The attributes before it, which the walk reads next, may hold secrets.
    return true;
}

void LineMasker::value_before_its_key(std::uint32_t index)
{
    auto const equals = m_read.next(index);
    auto const open = m_read.next(equals);
    if (!m_read.is_plain(equals, Kind::Separator, '=') || !m_read.is_plain(open, Kind::Quote, '\0'))
        return;
    auto const close = m_read.closing_quote(open);
    if (close == no_token)
        return;
    auto const blank = m_read.next(close);
    auto const name = m_read.next(blank);
    auto const name_equals = m_read.next(name);
    auto const key_open = m_read.next(name_equals);
    auto const key_word = m_read.next(key_open);
    if (!m_read.is(blank, Kind::Blank) || !m_read.is(name, Kind::Word)
        || !names_attribute_key(m_read.text(name, name_equals))
        || !m_read.is_plain(name_equals, Kind::Separator, '=') || !m_read.is(key_open, Kind::Quote)
        || !m_read.is(m_read.next(key_word), Kind::Quote))
        return;
    auto const key = key_of(key_word);
    if (key && key->kind == KeyKind::Secret)
        add(secret_of(index, { m_read.next(open), close, m_read.next(close), true }));
}

} // namespace orvane::core::redact
