// The face: a whole text masked line by line, or a stream one line at a time, both carrying what a line leaves open.
#include "line_masker.hpp"

#include <orvane/core/redact.hpp>

#include <algorithm>

namespace orvane::core {

namespace redact {

void LineMasker::write(std::string& out)
{
    if (m_edits.empty()) {
        out.append(m_line);
        return;
    }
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

void mask_line(std::string_view line, OpenKey& open, std::string& out, std::size_t& reads, std::vector<Edit>& edits)
{
    edits.clear();
    LineMasker masker(line, reads, edits);
    std::size_t from = 0;
    if (open.block != 0)
        from = masker.private_key_line(open.block);
    else if (open.quote != 0)
        from = masker.open_quote_rest(static_cast<std::uint8_t>(open.quote - 1));
    else if (open.kind != 0)
        from = masker.carried_value(open);
    masker.scan(from);
    masker.write(out);
    open = masker.left_open();
}

} // namespace redact

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    // A mask is longer than most values it stands for: room to grow spares a long text its moves.
    out.reserve(text.size() + text.size() / 8);
    OpenKey open;
    std::vector<redact::Edit> edits;
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto const feed = text.find('\n', begin);
        auto const end = feed == std::string_view::npos ? text.size() : feed;
        auto line = text.substr(begin, end - begin);
        // Every carriage return at a line's end is its end's: "\r\r\n" read back once more would lose one each time.
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        bytes_read += end - begin;
        redact::mask_line(line, open, out, bytes_read, edits);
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
    std::size_t bytes_read = 0;
    std::vector<redact::Edit> edits;
    redact::mask_line(line, m_open_key, out, bytes_read, edits);
    return out;
}

} // namespace orvane::core
