// The prefix a logger writes before each line's message ("[12:00:00] [main/INFO]: ", "2026-12-15 12:00:00 DEBUG ",
// "arg: "): the masking looks for a key's value on the next line after that line's own prefix, which is no secret.
#pragma once

#include "secret_value_reader.hpp"

#include <cstddef>
#include <cstdint>

namespace orvane::core {

// The kinds of prefix; declared in the face, where a stream's masker keeps the one of a key's line.
enum class LinePrefixKind : unsigned char {
    None,
    Stamped,  // A time in brackets, then a thread and level in brackets or the like, then ':' or a blank.
    Dated,    // A date and time, then a level ("2026-12-15 12:00:00 DEBUG ").
    Labelled, // A word before a blank ("arg: ", "[stdout] "), or a name with an index or not before '=' ("arg[13]=").
};

struct LinePrefix {
    LinePrefixKind kind = LinePrefixKind::None;
    std::size_t end = 0;     // Past the prefix and the blanks after it.
    std::uint32_t label = 0; // A Labelled prefix's word, hashed; its digits are left out.
};

// The prefix `line` starts with; kind None (end 0) when there is none. Reads at most the first few dozen bytes.
[[nodiscard]] LinePrefix line_prefix(SecretValueReader& line);

// Whether a prefix `next` on the line after a key's is one its value stands after: a time or a date always (no
// value starts with one), a label only when the key's line starts with the same word ("arg: --accessToken",
// "arg: x").
[[nodiscard]] bool value_stands_after(LinePrefix const& next, LinePrefixKind key_line_kind,
                                      std::uint32_t key_line_label);

} // namespace orvane::core
