// The fixed table of failure rules. Its order is the order of matching and the tie-break among findings of one
// severity.
#pragma once

#include <orvane/diagnostics/analysis.hpp>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace orvane::diagnostics {

struct DiagnosticRule {
    std::string_view id;
    // Plain lower-case substrings, never patterns: ".*" in one of them matches only those two characters.
    std::span<std::string_view const> needles;
    std::string_view title;
    std::string_view explanation;
    std::string_view fix;
    Severity severity;
};

inline constexpr std::size_t rule_count = 15;

[[nodiscard]] std::array<DiagnosticRule, rule_count> const& diagnostic_rules();

} // namespace orvane::diagnostics
