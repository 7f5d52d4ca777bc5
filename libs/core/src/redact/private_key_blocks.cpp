// A private key's block ("-----BEGIN RSA PRIVATE KEY-----", its base64 body, "-----END …"): each line of its body is
// masked whole, with or without the log prefix it was printed under.
#include "line_prefix.hpp"
#include "line_rules.hpp"

#include <algorithm>

namespace orvane::core::redact {

void LineMasker::open_private_key_block()
{
    auto const line = m_line.substr(0, m_line.find_last_not_of(token_bytes::ascii_blanks) + 1);
    m_bytes_read += m_line.size() - line.size() + std::min(line.size(), private_key_label_end.size());
    if (!line.ends_with(private_key_label_end))
        return;
    m_bytes_read += line.size();
    m_open.block = m_open.block || line.find(block_begin) != std::string_view::npos;
}

bool LineMasker::private_key_line(bool after_headers)
{
    constexpr auto is_base64 = [](char c) {
        return token_bytes::is_ascii_alnum(c) || c == '+' || c == '/' || c == '=';
    };
    auto const is_header = [this](std::string_view text) {
        m_bytes_read += std::min(text.size(), private_key_headers[0].size());
        return std::ranges::any_of(private_key_headers, [text](auto header) { return text.starts_with(header); });
    };
    // The whole line, or what follows its log prefix ("[12:00:00] [main/INFO]: MIIE…").
    auto const end = m_line.find_last_not_of(token_bytes::ascii_blanks) + 1;
    auto at = std::size_t { 0 };
    m_bytes_read += m_line.size();
    if (!std::ranges::all_of(m_line.substr(0, end), is_base64) && !is_header(m_line)) {
        at = std::min(line_prefix(m_line, m_bytes_read).end, end);
        m_bytes_read += end - at;
        if (at == 0)
            return false;
    }
    auto const body = m_line.substr(at, end - at);
    if (body.empty() ? after_headers : is_header(body)) {
        m_open.block = true;
        m_open.block_headers = !body.empty();
        return body.empty(); // A header's line is read as any other.
    }
    if (body.empty() || !std::ranges::all_of(body, is_base64))
        return false;
    add(Secret { at, at, at, end, end, at, end });
    m_carried_masked = true;
    m_open.block = true;
    return true;
}

} // namespace orvane::core::redact
