#include "key_table.hpp"
#include "line_masker.hpp"
#include "word_scan.hpp"

#include <orvane/core/redact.hpp>
#include <orvane/core/text_lines.hpp>

#include <algorithm>
#include <limits>
#include <optional>

namespace orvane::core {

namespace {

using redact::token_bytes::is_ascii_blank;

// Whether the word of `line` from `begin` to `end` (3 bytes or more) may start a secret: a key, a token that needs
// none, or "value" of an attribute pair.
bool may_start_secret(std::string_view line, std::size_t begin, std::size_t end)
{
    using redact::json_web_token_start;
    std::string_view const word(line.data() + begin, end - begin);
    return (redact::may_be_key(word) && redact::key_named(word))
        || (redact::may_start_keyless(word)
            && ((word.starts_with(json_web_token_start) && end < line.size() && line[end] == '.')
                || redact::prefixed_token_length(word) > 0))
        || redact::is_value_word(word);
}

// Where the masking of a line starts reading: two runs of bytes before the first word that may start a secret (the
// syntax a key stands in lies before it: `name="key"`, `, key=`), or before an address's user part; none when the
// line holds neither, as most lines of a log, which are copied as they are.
std::optional<std::size_t> secret_may_start(std::string_view line, std::size_t& bytes_read)
{
    auto const size = line.size();
    auto found = line.find('@');
    auto const [word, read_to] = redact::word_scan::find_word<3>(line.substr(0, found), 0, [line](auto from, auto to) {
        return may_start_secret(line, from, to);
    });
    if (word < read_to)
        found = word;
    bytes_read += read_to;
    if (found >= size)
        return std::nullopt;
    auto from = found;
    for (int runs = 0; runs < 2 && from > 0; ++runs) {
        while (from > 0 && !is_ascii_blank(line[from - 1]))
            --from;
        while (from > 0 && is_ascii_blank(line[from - 1]))
            --from;
    }
    while (from < found && is_ascii_blank(line[from]))
        ++from;
    bytes_read += found - from;
    // Back to the start of the run: a blank of the run before stays out.
    while (from > 0 && !is_ascii_blank(line[from - 1]))
        --from;
    return from;
}

void append_masked_line(std::string_view line, OpenKey& open, std::string& out,
                        std::size_t& bytes_read)
{
    // Token offsets are 32 bits wide: a longer line is masked in parts, far beyond any line a log holds.
    constexpr std::size_t longest_part = std::numeric_limits<std::uint32_t>::max() - 1;
    while (line.size() > longest_part) {
        append_masked_line(line.substr(0, longest_part), open, out, bytes_read);
        line.remove_prefix(longest_part);
    }
    auto const from = open.open ? std::optional<std::size_t> { 0 } : secret_may_start(line, bytes_read);
    if (!from) {
        out.append(line);
        return;
    }
    redact::mask_line(line, *from, open, out, bytes_read);
}

} // namespace

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    std::string out;
    // A mask is longer than the short values of a line of many keys: room to grow spares a long text its moves.
    out.reserve(text.size() + text.size() / 8);
    OpenKey open;
    LineCursor cursor(text);
    bool first = true;
    while (auto line = cursor.next()) {
        if (!first)
            out.push_back('\n');
        first = false;
        // Every carriage return at a line's end is its end's: "\r\r\n" written once more would lose one each time.
        while (line->ends_with('\r'))
            line->remove_suffix(1);
        append_masked_line(*line, open, out, bytes_read);
    }
    if (text.ends_with('\n'))
        out.push_back('\n');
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
    out.reserve(line.size());
    std::size_t bytes_read = 0;
    append_masked_line(line, m_open_key, out, bytes_read);
    return out;
}

} // namespace orvane::core
