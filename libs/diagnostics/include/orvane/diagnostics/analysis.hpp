// Rule-based reading of Minecraft crash reports, game logs and server logs: which kind of text it is, which known
// failures it shows (with the lines that show them), the mod list, the mods the report blames and the versions.
// Needs no model and no network; the assistant and the diagnostics page both build on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::diagnostics {

enum class LogKind : std::uint8_t { CrashReport, GameLog, ServerLog, Unknown };

// Ordered: a higher value is more serious.
enum class Severity : std::uint8_t { Info, Warning, Critical };

// A line exactly as in the text (no line break, not trimmed) and its 1-based number.
struct EvidenceLine {
    std::string text;
    std::uint64_t line_number = 0;

    friend bool operator==(EvidenceLine const&, EvidenceLine const&) = default;
};

// One matched rule: the matched line first, then up to six lines of stack context.
struct Finding {
    std::string code;
    std::string title;
    std::string detail;
    Severity severity = Severity::Info;
    std::optional<std::string> suggestion;
    std::vector<EvidenceLine> evidence;
};

struct Analysis {
    LogKind kind = LogKind::Unknown;
    std::vector<Finding> findings; // Critical first; equal severities in rule order.
    std::string summary;
    std::uint64_t line_count = 0;
    std::vector<std::string> mod_list;       // At most max_listed_mods names, in order of first appearance.
    std::vector<std::string> suspected_mods; // As the report lists them, repeats kept.
    std::optional<std::string> mc_version;
    std::optional<std::string> java_version;
};

inline constexpr std::size_t max_listed_mods = 512;

// The kind a text's markers show; the markers are compared case-sensitively. Pure; any thread.
[[nodiscard]] LogKind detect_log_kind(std::string_view text);

// Reads the whole text: every text, the empty one included, gives an analysis. The text is neither changed nor
// redacted. Pure and linear in the text's size, but a large text takes a while: commands run it on the blocking
// pool. Any thread.
[[nodiscard]] Analysis analyze_log(std::string_view text);

} // namespace orvane::diagnostics
