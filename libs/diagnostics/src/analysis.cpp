/*
 * Runs separate readers over the same text, each filling its own field of the analysis, then
 * derives a one-line summary from those fields. The readers do not depend on one another.
 */
#include "findings.hpp"
#include "log_facts.hpp"

#include <orvane/core/text_lines.hpp>
#include <orvane/diagnostics/analysis.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace orvane::diagnostics {

namespace {

std::string summarize(Analysis const& analysis)
{
    if (!analysis.findings.empty()) {
        // collect_findings sorts by severity, so the front is the most serious finding, and the
        // earliest rule among equals.
        auto summary = analysis.findings.front().title;
        if (!analysis.suspected_mods.empty())
            summary += fmt::format(" Blamed mods: {}.", fmt::join(analysis.suspected_mods, ", "));
        return summary;
    }
    if (analysis.kind == LogKind::CrashReport)
        return "No known failure pattern matched this crash report. The raw text is shown below.";
    return "No known failure pattern matched this log.";
}

} // namespace

Analysis analyze_log(std::string_view text)
{
    Analysis analysis;
    analysis.kind = detect_log_kind(text);
    analysis.line_count = core::count_lines(text);
    analysis.findings = collect_findings(text);
    analysis.mod_list = read_mod_list(text);
    analysis.suspected_mods = read_suspected_mods(text);
    analysis.mc_version = find_minecraft_version(text);
    analysis.java_version = find_java_version(text);
    // Must stay last: it reads the kind, the findings and the suspected mods set above.
    analysis.summary = summarize(analysis);
    return analysis;
}

} // namespace orvane::diagnostics
