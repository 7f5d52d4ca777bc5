// A text's lines, whole or a stream's one at a time: what a line leaves to the next, and the masked copy.
#include "line_masker.hpp"

#include <orvane/core/redact.hpp>

#include <algorithm>

namespace orvane::core::redact {

std::size_t LineMasker::carried_value(OpenKey const& open)
{
    auto const size = m_line.size();
    scan(0, prefix_end()); // A thread's name may hold an address's password or a token.
    auto const at = skip_blanks(std::max(prefix_end(), m_scanned));
    if (at == size) { // A blank line, or a prefix alone: the value is still to come.
        m_open = open;
        return size;
    }
    if (!open.first_word && quote_at(m_line, at).length == 0 && m_line[at] != '{') {
        // Otherwise the value is the line's only word, shaped as a token where the key left a doubt.
        auto const end = read_run(at, [](char c) { return !is_blank(c); });
        if (skip_blanks(end) != size || !(open.certain || looks_random(m_line.substr(at, trimmed_end(at, end) - at))))
            return at; // Read as any text: a token there needs no key.
    }
    Syntax const syntax { .key_end = at, .equals = open.certain, .first_word = open.first_word };
    return value(at, Key { static_cast<KeyKind>(open.kind - 1), open.first_word }, syntax);
}

std::size_t LineMasker::open_quote_rest(std::uint8_t quote)
{
    Spelled const opening { 1, quote % 2 != 0 ? '\'' : '"', static_cast<Spelling>(quote / 2) };
    auto const close = quote_close(0, opening);
    // Cut short by the line's end: none of this line. Else its keys are read too, their values may run on (a=x"y).
    auto const after = close < m_line.size() ? settle(0, close, close + quote_at(m_line, close).length, true) : 0;
    if (after > 0)
        scan(0, close);
    return after;
}

std::size_t LineMasker::private_key_line(std::uint8_t block)
{
    // "Proc-Type: 4,ENCRYPTED", "DEK-Info: …": an encrypted key's headers, read as any line.
    auto const is_header = [](std::string_view text) {
        auto const name = text.substr(0, text.find(": "));
        return name.size() < text.size() && !name.empty() && std::ranges::all_of(name, is_word_byte);
    };
    auto const is_base64 = [](char c) { return is_alphanumeric(c) || is_any_of(c, "+/="); };
    auto const at = prefix_end();
    auto const rest = m_line.substr(at);
    m_reads += m_line.size();
    bool const header = is_header(m_line) || is_header(rest);
    // The body's lines; the block's end, or a key cut short, is read as any line.
    bool const body = !header && !rest.empty() && !rest.starts_with("-----END") && std::ranges::all_of(rest, is_base64);
    if (body)
        mask(at, m_line.size());
    // One blank line follows an encrypted key's headers.
    m_open.block = header ? 2 : body || (rest.empty() && block == 2) ? 1 : 0;
    return header ? 0 : body || rest.empty() ? m_line.size() : at;
}

void LineMasker::write(std::string& out)
{
    if (!std::ranges::is_sorted(m_edits, {}, &Edit::begin)) // Most are found in order.
        std::ranges::stable_sort(m_edits, {}, &Edit::begin);
    std::size_t copied = 0;
    bool last_masked = false;
    for (auto const& edit : m_edits) {
        if (edit.begin < copied) { // Inside the mask before: it grows to cover this one.
            if (last_masked && edit.end > copied)
                copied = edit.end;
            continue;
        }
        out.append(m_line.substr(copied, edit.begin - copied)).append(edit.text);
        copied = edit.end;
        last_masked = edit.text == redaction_mask;
    }
    out.append(m_line.substr(copied));
}

std::size_t mask_line(std::string_view line, OpenKey& open, std::string& out, std::vector<Edit>& edits)
{
    edits.clear();
    LineMasker masker(line, edits);
    masker.scan(open.block != 0 ? masker.private_key_line(open.block)
                    : open.quote != 0 ? masker.open_quote_rest(static_cast<std::uint8_t>(open.quote - 1))
                    : open.kind != 0  ? masker.carried_value(open)
                                      : 0);
    masker.write(out);
    open = masker.left_open();
    return masker.reads();
}

} // namespace orvane::core::redact

namespace orvane::core {

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    // A mask is longer than most values it stands for: room to grow spares a long text its moves.
    out.reserve(text.size() + text.size() / 8);
    OpenKey open;
    std::vector<redact::Edit> edits;
    for (std::size_t begin = 0; begin < text.size();) {
        auto const feed = text.find('\n', begin);
        auto const end = feed == std::string_view::npos ? text.size() : feed;
        auto const line = text.substr(begin, end - begin);
        // Every carriage return at a line's end is its end's: "\r\r\n" read back once more would lose one each time.
        auto const reads = redact::mask_line(line.substr(0, line.find_last_not_of('\r') + 1), open, out, edits);
        bytes_read += end - begin + reads;
        if (feed != std::string_view::npos)
            out.push_back('\n');
        begin = end + 1;
    }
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
    out.reserve(line.size() + redaction_mask.size());
    std::vector<redact::Edit> edits;
    redact::mask_line(line, m_open_key, out, edits);
    return out;
}

} // namespace orvane::core
