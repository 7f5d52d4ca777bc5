// A cookie header's pairs: each value a secret, cut and read on as masking the line again reads it.
#include "line_rules.hpp"

namespace orvane::core::redact {

std::optional<Secret> LineMasker::cookie_secret(std::uint32_t name, Value const& value)
{
    auto secret = secret_of(name, cut_at_masked_pair(value));
    if (!secret) {
        if (value.quoted && !value.unclosed)
            m_quoted_cookie = { value.begin, value.end };
        if (value.end < m_cookies_end && m_line[value.end] == ']')
            m_cut_listed_cookie = value.begin;
        return secret;
    }
    if (secret->kept)
        return secret;
    // A pair inside a quoted value judged no secret whose mask takes that value's close: masked again, the value reads
    // open, a secret, masked whole to the line's end.
    auto const [quoted_begin, quoted_close] = m_quoted_cookie;
    if (quoted_begin <= name && name < quoted_close && secret->mask_end > quoted_close) {
        secret->value_begin = secret->mask_begin = quoted_begin;
        secret->value_end = secret->value_after = secret->mask_end = m_line.size();
    }
    note_listed_cookie_mask(*secret);
    return secret;
}

void LineMasker::note_listed_cookie_mask(Secret& secret)
{
    if (m_cookies_end >= m_read.end() || secret.kept)
        return;
    // A mask that takes the list's close leaves it open masked again, where a value cut at a ']' before that close
    // reads on: masked from there, as masking again masks it.
    if (secret.mask_end > m_cookies_end && m_cut_listed_cookie < secret.mask_begin) {
        secret.value_begin = secret.mask_begin = m_cut_listed_cookie;
        secret.json = false;
    }
    // Masked again, a quotation mark the mask took is gone and the search pairs the marks like it otherwise: where
    // the header closes is not known, and its pairs run to the line's end. One alone on the line pairs with none.
    // Quoted text a quoted value's mask lies in is passed over still; it keeps its closing mark.
    bool const quoted = secret.value_after > secret.value_end;
    bool reopened = secret.mask_end > m_cookies_end;
    for (auto token = static_cast<std::uint32_t>(secret.mask_begin); !reopened && !quoted && token < secret.mask_end;
         token = m_read.next(token)) {
        reopened = m_read.is_plain(token, Kind::Quote, '\0')
            && (m_read.closing_quote(token) != no_token || m_line.find(m_line[token]) < token);
    }
    if (reopened)
        m_cookies_end = m_read.end();
}

Value LineMasker::cut_at_masked_pair(Value value)
{
    // A mask's letters are none of the value's own: the mask lies before the first.
    auto const alnum = value.quoted ? value.begin : m_read.first_alnum(value.begin, value.end);
    auto const before = m_line.substr(value.begin, alnum - value.begin);
    auto const mask = before.find(redaction_mask);
    m_bytes_read += before.size();
    if (mask == std::string_view::npos || mask < 2)
        return value;
    auto const quote = value.begin + mask - 1;
    auto const close = quote + 1 + redaction_mask.size();
    bool const opens = m_line[quote] == '"' || m_line[quote] == '\'';
    if (!opens || m_line[quote - 1] != '=' || close >= m_line.size() || m_line[close] != m_line[quote])
        return value;
    value.end = value.after = static_cast<std::uint32_t>(quote);
    return value;
}

} // namespace orvane::core::redact
