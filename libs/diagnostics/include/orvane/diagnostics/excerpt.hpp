// Shortening a log to about a byte budget for a reader with little room (the local model): the beginning, where
// a crash report names the failure, the end, where a log shows the last events, and from the part between only
// the lines that look like errors, causes, section headers or the report's blamed mods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::diagnostics {

// `text` unchanged when it fits `budget_bytes`. Otherwise two fifths of the budget in characters from each end
// (which may cut a line), the relevant middle lines that fit the last fifth in bytes, and a note of how many
// lines were left out. The note comes on top and characters may be wider than a byte, so the result can exceed
// the budget. Pure; any thread.
[[nodiscard]] std::string trim_log_excerpt(std::string_view text, std::uint64_t budget_bytes);

} // namespace orvane::diagnostics
