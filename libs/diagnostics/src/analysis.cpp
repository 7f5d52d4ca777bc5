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
    auto const lines = core::split_lines(text);
    Analysis analysis;
    analysis.kind = detect_log_kind(text);
    analysis.line_count = lines.size();
    analysis.findings = collect_findings(text, lines);
    analysis.mod_list = read_mod_list(lines);
    analysis.suspected_mods = read_suspected_mods(lines);
    analysis.mc_version = find_minecraft_version(lines);
    analysis.java_version = find_java_version(lines);
    analysis.summary = summarize(analysis);
    return analysis;
}

} // namespace orvane::diagnostics
