// Secrets that need no key: a JSON web token, an issuer's prefixed token, and an address's password
// ("https://steve:x@host/").
#include "line_rules.hpp"

namespace orvane::core::redact {

std::uint32_t LineMasker::keyless(std::uint32_t index, std::string_view word)
{
    auto end = index; // Past the secret's last token.
    auto last = index;
    if (word.starts_with(json_web_token_start)) {
        // An address or a JSON string may escape its dots ("%2E", "\u002e"): text that stands for one.
        auto const is_dot = [&](std::uint32_t token) {
            auto const& found = m_read.at(token);
            return found.byte == '.' && (found.kind == Kind::Mark || found.kind == Kind::Text);
        };
        auto const dot = m_read.next(index);
        auto const payload = m_read.next(dot);
        auto const second_dot = m_read.next(payload);
        if (is_dot(dot) && m_read.is(payload, Kind::Word) && second_dot - payload >= 2 && is_dot(second_dot)) {
            auto const signature = m_read.next(second_dot);
            last = m_read.is(signature, Kind::Word) ? signature : second_dot;
            end = m_read.next(last);
        }
    } else if (auto const length = prefixed_token_length(m_line.substr(index), m_bytes_read); length > 0) {
        // An issuer's marks cut its token into several: the last is the one whose end is the token's.
        auto const token_end = index + length;
        for (end = m_read.next(index); end < token_end && m_read.next(end) <= token_end; end = m_read.next(end))
            last = end;
    }
    if (end == index)
        return no_token;
    add(secret_of(index, { index, end, end }));
    return last;
}

bool LineMasker::opens_address(std::uint32_t index)
{
    auto const colon = m_read.next(index);
    if (!m_read.is_plain(colon, Kind::Separator, ':') || !token_bytes::is_ascii_letter(m_line[index]))
        return false;
    auto const slash = m_read.next(colon);
    return m_read.is(slash, Kind::Mark, '/') && m_read.is(m_read.next(slash), Kind::Mark, '/');
}

std::uint32_t LineMasker::address_password(std::uint32_t index)
{
    auto colon = no_token;
    auto at_sign = no_token;
    auto const slashes_end = m_read.next(m_read.next(m_read.next(index))); // The second '/'.
    auto const user = m_read.next(slashes_end);
    for (auto at = user; at < m_read.end(); at = m_read.next(at)) {
        auto const token = m_read.at(at);
        auto const byte = token.byte;
        if (token.kind == Kind::Blank || token.kind == Kind::Quote
            || (token.kind == Kind::Mark && (byte == '/' || byte == '?' || byte == '#' || byte == '<' || byte == '>'))
            || ((token.kind == Kind::Open || token.kind == Kind::Close) && (byte == '[' || byte == ']')))
            break;
        if (token.kind == Kind::Mark && byte == '@')
            at_sign = at;
        else if (token.kind == Kind::Separator && byte == ':' && colon == no_token)
            colon = at;
    }
    // A user part may be an issuer's token ("https://ghp_…@github.com"); a name there is no secret.
    if (at_sign != no_token && m_read.is(user, Kind::Word)) {
        if (auto const word = m_read.text(user, m_read.next(user)); may_start_keyless(word))
            keyless(user, word);
    }
    // Without a password, what follows "//" is read as any text: a key glued to the host ("http://host&token=x").
    if (at_sign == no_token || colon == no_token || colon > at_sign)
        return slashes_end;
    // A password that holds a mask past its first byte is kept: a key's in it took the mark that ended the authority
    // before. One that starts with a mask is read as any value.
    if (m_read.holds(LineReader::Sought::Mask, m_read.next(colon) + 1, at_sign))
        return at_sign;
    add(secret_of(index, { m_read.next(colon), at_sign, at_sign }));
    return at_sign;
}

} // namespace orvane::core::redact
