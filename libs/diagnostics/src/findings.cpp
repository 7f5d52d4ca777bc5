#include "findings.hpp"

#include "needle_scanner.hpp"
#include "rule_table.hpp"
#include "text_search.hpp"

#include <orvane/core/text_lines.hpp>
#include <orvane/core/utf8.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace orvane::diagnostics {

namespace {

// Stack frames and causes belong to the matched line; the line right after it is taken whatever it holds,
// since an exception's message often follows its name there.
bool continues_stack(std::string_view line)
{
    auto const trimmed = core::trim_unicode_whitespace(line);
    return trimmed.starts_with("at ") || trimmed.starts_with("Caused by");
}

std::vector<EvidenceLine> evidence_from(std::string_view text, LineAt const& matched, std::uint64_t number)
{
    std::vector<EvidenceLine> evidence { { std::string(matched.text), number } };
    core::LineCursor cursor(text, matched.start);
    (void)cursor.next();
    while (evidence.size() <= max_context_lines) {
        auto const line = cursor.next();
        if (!line || (evidence.size() > 1 && !continues_stack(*line)))
            break;
        evidence.push_back({ std::string(*line), number + evidence.size() });
    }
    return evidence;
}

} // namespace

std::vector<Finding> collect_findings(std::string_view text)
{
    auto const hits = find_first_needles(text);
    auto const& rules = diagnostic_rules();

    // Line numbers come from counting line feeds, in offset order so each stretch of text is counted once.
    std::vector<std::pair<std::size_t, std::size_t>> by_offset; // (offset, rule)
    for (std::size_t rule = 0; rule < rules.size(); ++rule)
        if (hits[rule])
            by_offset.emplace_back(*hits[rule], rule);
    std::ranges::sort(by_offset);
    std::vector<std::vector<EvidenceLine>> evidence(rules.size());
    std::size_t counted_to = 0;
    std::uint64_t number = 1;
    for (auto const& [offset, rule] : by_offset) {
        auto const matched = line_at(text, offset);
        number += core::count_lines(text.substr(counted_to, matched.start - counted_to));
        counted_to = matched.start;
        evidence[rule] = evidence_from(text, matched, number);
    }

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
            .evidence = std::move(evidence[rule]),
        });
    }
    std::ranges::stable_sort(findings, std::ranges::greater {}, &Finding::severity);
    return findings;
}

} // namespace orvane::diagnostics
