#include "key_table.hpp"
#include "line_masker.hpp"
#include "tokens.hpp"
#include "word_scan.hpp"

#include <orvane/core/redact.hpp>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>

namespace orvane::core {

namespace {

// Whether the word of `text` from `begin` to `end` (3 bytes or more) may start a secret: a key, a token that needs
// none, "value" of an attribute pair, or a word of such a token's body; then noted in `looked_up` with the key it is.
// A word without a 'k' holds no "key". Adds to `reads` the bytes it reads around the word. Inlined: a call for each
// long word a log holds costs the pre-scan a few percent.
[[gnu::always_inline]] inline bool may_start_secret(std::string_view text, std::size_t begin, std::size_t end,
                                                    bool may_hold_k, redact::LookedUp& looked_up, std::size_t& reads)
{
    std::string_view const word(text.data() + begin, end - begin);
    // key_named written out: as its call, the loop costs game_log 2% more.
    auto const key = redact::may_be_key<true>(word, may_hold_k) ? redact::key_in_table(word) : std::nullopt;
    bool const may_start = key || redact::starts_keyless_secret(word, end < text.size() ? text[end] : '\0')
        || redact::is_value_word(word) || redact::may_be_hidden(text, begin, end, reads)
        || (word.size() == redact::block_begin.size() && word == redact::block_begin);
    if (may_start)
        looked_up = { word, key };
    return may_start;
}

// The pre-scan: the first line of `text` from `from` on that may hold a secret, or that `rewritten` tells is not
// copied as it is; the text is one line unless `split`. Most lines of a log are copied. `looked_up`, empty when
// asked: the word found and the key it is, for the masking of its line; a line found at an '@' or its end found no
// word, and leaves it empty. Adds to `reads` what it reads besides the text once.
template <bool split, class Rewritten>
std::optional<redact::word_scan::ScannedLine> scan_lines(std::string_view text, std::size_t from,
                                                         Rewritten&& rewritten, redact::LookedUp& looked_up,
                                                         std::size_t& reads)
{
    // A word shorter than long may start a secret only when it ends as a key or "value" does; a long one may hold
    // "key" or be a token.
    static_assert(redact::word_scan::long_word <= redact::shortest_compound
                  && redact::word_scan::long_word <= redact::shortest_keyless);
    auto const ends_as_key_or_value = [text](std::size_t end) {
        std::string_view const word(text.data(), end);
        return redact::ends_as_pair_in(redact::key_or_value_last_pairs, word)
            && redact::ends_as_in(redact::key_or_value_last_letters, word);
    };
    // A word that ends where its line does is followed by no '.' in the text either: the text stands for the line.
    // A word is noted only when taken, where the scan stops.
    auto const may_start = [text, &looked_up, &reads](std::size_t begin, std::size_t end, bool may_hold_k) {
        return may_start_secret(text, begin, end, may_hold_k, looked_up, reads);
    };
    return redact::word_scan::find_line<'@', redact::key_infix.front(), split>(text, from, ends_as_key_or_value,
                                                                               may_start, rewritten);
}

using redact::token_bytes::is_blank_byte;

// Where the masking of `line` starts reading, `found` the first word that may start a secret in it, or an address's
// user part after it: the start of the run of bytes before its own, where the syntax a key stands in lies
// (`name="key"`, `, key=`); counted as read from there. Most often both runs and a blank before them lie in the
// blank_window bytes before `found`: their blanks, read a block at a time, tell it, each run's begin their highest
// bit below it; else a walk back over the bytes does.
std::size_t reading_start(std::string_view line, std::size_t found, std::size_t& bytes_read)
{
    using redact::word_scan::blank_window;
    if (line.size() >= blank_window) {
        auto const window = found >= blank_window ? found - blank_window : 0;
        std::uint64_t const blanks = redact::word_scan::blank_bits(line, window);
        // From `at` in the window back to past the last of the bytes `stops` sets before it, or the window's start.
        auto const back_past = [](std::uint64_t stops, std::size_t at) {
            return static_cast<std::size_t>(64 - std::countl_zero(stops & ((std::uint64_t { 1 } << at) - 1)));
        };
        // Back over its own run and the blanks before it to the run before, then to that run's start.
        auto const run_end = back_past(~blanks, back_past(blanks, found - window));
        auto const run_begin = back_past(blanks, run_end);
        if (run_end > 0 && (run_begin > 0 || window == 0)) {
            bytes_read += found - (window + run_begin);
            return window + run_begin;
        }
    }
    auto from = found;
    for (int runs = 0; runs < 2 && from > 0; ++runs) {
        while (from > 0 && !is_blank_byte(line[from - 1]))
            --from;
        while (from > 0 && is_blank_byte(line[from - 1]))
            --from;
    }
    while (from < found && is_blank_byte(line[from]))
        ++from;
    bytes_read += found - from;
    // Back to the start of the run: a blank of the run before stays out.
    while (from > 0 && !is_blank_byte(line[from - 1]))
        --from;
    return from;
}

// Token offsets are 32 bits wide: a longer line is masked in parts, far beyond any line a log holds.
constexpr std::size_t longest_part = std::numeric_limits<std::uint32_t>::max() - 1;

void append_masked_line(std::string_view line, OpenKey& open, std::string& out, std::size_t& bytes_read)
{
    while (line.size() > longest_part) {
        append_masked_line(line.substr(0, longest_part), open, out, bytes_read);
        line.remove_prefix(longest_part);
    }
    if (open.open || open.block) {
        redact::mask_line(line, 0, open, out, bytes_read);
        return;
    }
    redact::LookedUp looked_up;
    auto const scanned
        = scan_lines<false>(line, 0, [](std::size_t, std::size_t) { return false; }, looked_up, bytes_read);
    bytes_read += scanned ? scanned->read_to : line.size();
    if (!scanned) {
        out.append(line);
        return;
    }
    redact::mask_line(line, reading_start(line, scanned->found, bytes_read), open, out, bytes_read, looked_up);
}

} // namespace

std::string redact_secrets(std::string_view text, std::size_t& bytes_read)
{
    using redact::word_scan::ScannedLine;
    std::string out;
    // A mask is longer than the short values of a line of many keys: room to grow spares a long text its moves.
    out.reserve(text.size() + text.size() / 8);
    OpenKey open;
    // Every carriage return at a line's end is its end's: "\r\r\n" written once more would lose one each time. Such a
    // line, and one masked in parts, is not copied as it is.
    auto const rewritten = [text](std::size_t begin, std::size_t end) {
        return end - begin > longest_part || (end > begin && text[end - 1] == '\r');
    };
    // Most lines are copied as they are, line feed and all: they wait in the text, from `copied` on, to be appended
    // in one copy with the ones after them.
    std::size_t copied = 0;
    while (copied < text.size()) {
        ScannedLine line {};
        redact::LookedUp looked_up;
        if (open.open || open.block) {
            // A key's value left open on the line before: the next line is masked from its start.
            auto const end = std::min(text.find('\n', copied), text.size());
            line = { copied, end, copied, copied };
        } else if (auto const scanned = scan_lines<true>(text, copied, rewritten, looked_up, bytes_read)) {
            line = *scanned;
        } else {
            break;
        }
        // The lines copied, and this one: read to where the pre-scan stopped, and on to its line feed.
        bytes_read += line.end - copied;
        out.append(text.substr(copied, line.begin - copied));
        auto view = text.substr(line.begin, line.end - line.begin);
        while (view.ends_with('\r'))
            view.remove_suffix(1);
        if (view.size() > longest_part)
            append_masked_line(view, open, out, bytes_read);
        else if (open.open || open.block || line.found < line.end)
            redact::mask_line(view, reading_start(view, line.found - line.begin, bytes_read), open, out, bytes_read,
                              looked_up);
        else
            out.append(view);
        if (line.end < text.size())
            out.push_back('\n');
        copied = line.end + 1;
    }
    if (copied < text.size()) {
        bytes_read += text.size() - copied;
        out.append(text.substr(copied));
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
    // Room for a mask longer than the value it stands for, the usual line of a key: no move while it is written.
    out.reserve(line.size() + redaction_mask.size());
    std::size_t bytes_read = 0;
    append_masked_line(line, m_open_key, out, bytes_read);
    return out;
}

} // namespace orvane::core
