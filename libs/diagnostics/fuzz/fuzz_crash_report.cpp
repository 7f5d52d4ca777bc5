// Any text gets an analysis whose evidence lines are lines of the text, numbered within it, and whose mod list
// stays within its bound.
#include <orvane/diagnostics/analysis.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    (void)orvane::diagnostics::detect_log_kind(text);
    auto const analysis = orvane::diagnostics::analyze_log(text);
    if (analysis.mod_list.size() > orvane::diagnostics::max_listed_mods)
        std::abort();
    for (auto const& finding : analysis.findings)
        for (auto const& line : finding.evidence)
            if (line.line_number == 0 || line.line_number > analysis.line_count
                || text.find(line.text) == std::string_view::npos)
                std::abort();
    return 0;
}
