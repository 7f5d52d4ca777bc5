#include "findings.hpp"

#include "needle_scanner.hpp"
#include "rule_table.hpp"

#include <orvane/core/utf8.hpp>

#include <algorithm>

namespace orvane::diagnostics {

namespace {

// The index of the line holding the byte at `offset`: the last line that starts at or before it.
std::size_t line_index_at(std::string_view text, std::vector<std::string_view> const& lines, std::size_t offset)
{
    auto const after = std::ranges::upper_bound(lines, offset, {}, [&text](std::string_view line) {
        return static_cast<std::size_t>(line.data() - text.data());
    });
    return static_cast<std::size_t>(after - lines.begin()) - 1;
}

EvidenceLine evidence_line(std::vector<std::string_view> const& lines, std::size_t index)
{
    return { std::string(lines[index]), index + 1 };
}

// Stack frames and causes belong to the matched line; the line right after it is taken whatever it holds,
// since an exception's message often follows its name there.
bool continues_stack(std::string_view line)
{
    auto const trimmed = core::trim_unicode_whitespace(line);
    return trimmed.starts_with("at ") || trimmed.starts_with("Caused by");
}

std::vector<EvidenceLine> evidence_from(std::vector<std::string_view> const& lines, std::size_t matched)
{
    std::vector<EvidenceLine> evidence { evidence_line(lines, matched) };
    for (auto index = matched + 1; index < lines.size() && evidence.size() <= max_context_lines; ++index) {
        if (index > matched + 1 && !continues_stack(lines[index]))
            break;
        evidence.push_back(evidence_line(lines, index));
    }
    return evidence;
}

} // namespace

std::vector<Finding> collect_findings(std::string_view text, std::vector<std::string_view> const& lines)
{
    auto const hits = find_first_needles(text);
    auto const& rules = diagnostic_rules();
    std::vector<Finding> findings;
    for (std::size_t rule = 0; rule < rules.size(); ++rule) {
        if (!hits[rule])
            continue;
        auto const& row = rules[rule];
        findings.push_back({
            .code = std::string(row.id),
            .title = std::string(row.title),
            .detail = std::string(row.explanation),
            .severity = row.severity,
            .suggestion = std::string(row.fix),
            .evidence = evidence_from(lines, line_index_at(text, lines, *hits[rule])),
        });
    }
    std::ranges::stable_sort(findings, std::ranges::greater {}, &Finding::severity);
    return findings;
}

} // namespace orvane::diagnostics
