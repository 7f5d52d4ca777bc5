// The face: a whole text masked line by line, or a stream one line at a time, both carrying what a line leaves open.
#include "line_masker.hpp"

#include <orvane/core/redact.hpp>

namespace orvane::core {

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    // A mask is longer than most values it stands for: room to grow spares a long text its moves.
    out.reserve(text.size() + text.size() / 8);
    OpenKey open;
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto const feed = text.find('\n', begin);
        auto const end = feed == std::string_view::npos ? text.size() : feed;
        auto line = text.substr(begin, end - begin);
        // Every carriage return at a line's end is its end's: "\r\r\n" read back once more would lose one each time.
        while (line.ends_with('\r'))
            line.remove_suffix(1);
        bytes_read += end - begin;
        redact::mask_line(line, open, out, bytes_read);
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
    redact::mask_line(line, m_open_key, out, bytes_read);
    return out;
}

} // namespace orvane::core
