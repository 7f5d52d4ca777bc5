// The prefix a logger writes before each line's message ("[12:00:00] [main/INFO]: ", "2026-12-15 12:00:00 DEBUG ",
// "arg: ", "arg[13]="): a key's value on the next line stands after that line's own prefix, which is no secret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvane::core::redact {

enum class PrefixKind : std::uint8_t {
    None,
    Stamped,  // A time in brackets, then groups in brackets (a thread of any length), then ':' or a blank.
    Dated,    // A date and time, then a level or not.
    Labelled, // A word before a blank ("arg: ", "[stdout] ").
};

struct LinePrefix {
    PrefixKind kind = PrefixKind::None;
    std::size_t end = 0;     // Past the prefix and the blanks after it.
    std::uint32_t label = 0; // Its words but digits, hashed: the same on each line of one logger.
    // Stamped: the groups after the time's, from past its ']' to past the last one's. A mask there leaves a thread's
    // name, which any bytes but brackets make; one in the time, or after the groups, breaks the prefix.
    std::size_t names_begin = 0;
    std::size_t names_end = 0;
};

// The prefix `line` starts with, an indexed label after it included ("FAKEGAME arg[13]="); kind None and no label
// when there is none. Reads the prefix once. Pure.
[[nodiscard]] LinePrefix line_prefix(std::string_view line, std::size_t& bytes_read);

} // namespace orvane::core::redact
