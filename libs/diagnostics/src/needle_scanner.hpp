// One pass over a whole text that finds, for every rule, the first place one of its needles occurs, ignoring
// the case of A-Z. Matching rule by rule and line by line costs a pass and a lower-cased copy per rule; a single
// automaton over all needles reads each byte once, which keeps large logs fast.
#pragma once

#include "rule_table.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::diagnostics {

// Per rule, the offset of the last byte of its earliest needle occurrence; nullopt when none occurs. No needle
// holds a line break, so an occurrence never spans lines. Pure; any thread.
[[nodiscard]] std::array<std::optional<std::size_t>, rule_count> find_first_needles(std::string_view text);

} // namespace orvane::diagnostics
