// The rules of the masking, read over the tokens of one line: each key found by the table reads a few tokens
// around it for its form and value.
#pragma once

#include "key_table.hpp"

#include <orvane/core/redact.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core::redact {

// A word of the line the pre-scan looked up in the key table, and the key it is or none: not looked up again.
struct LookedUp {
    std::string_view word;
    std::optional<Key> key;
};

// Appends `line` masked to `out`, reading it from `from` on (0 when a key was left open): a place after a blank
// two runs of bytes before the first word that may be a key. `open` holds the key the line before left open, and
// then the one this line leaves.
void mask_line(std::string_view line, std::size_t from, OpenKey& open, std::string& out, std::size_t& bytes_read,
               LookedUp const& looked_up = {});

} // namespace orvane::core::redact
