// The findings of a text: one per rule whose needle occurs, with the matched line and its stack context.
#pragma once

#include <orvane/diagnostics/analysis.hpp>

#include <string_view>
#include <vector>

namespace orvane::diagnostics {

inline constexpr std::size_t max_context_lines = 6;

// Critical findings first, then the rule order. Pure; any thread.
[[nodiscard]] std::vector<Finding> collect_findings(std::string_view text);

} // namespace orvane::diagnostics
