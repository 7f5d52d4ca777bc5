// The rules of the masking, read over the tokens of one line: each key found by the table reads a few tokens
// around it for its form and value.
#pragma once

#include <orvane/core/redact.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::core::redact {

// Appends `line` masked to `out`, reading it from `from` on (0 when a key was left open): a place after a blank
// two runs of bytes before the first word that may be a key. `open` holds the key the line before left open, and
// then the one this line leaves.
void mask_line(std::string_view line, std::size_t from, OpenKey& open, std::string& out, std::size_t& bytes_read);

} // namespace orvane::core::redact
