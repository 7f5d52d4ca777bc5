// The log analysis answer of `diagnostics_analyze`.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::launcher {

// Each enumerator needs its row in the codec's `words` below; the two lists are kept in step by
// hand.
enum class AnalysisKind : std::uint8_t { CrashReport, GameLog, ServerLog, Unknown };
// Declared from mildest to gravest, so the built-in comparison ranks them: Info < Warning <
// Critical. Reordering would change that.
enum class Severity : std::uint8_t { Info, Warning, Critical };

struct Evidence {
    std::uint64_t line_number = 0;
    std::string text;
    friend bool operator==(Evidence const&, Evidence const&) = default;
};

// `code` is the rule's code.
struct Finding {
    std::string code;
    std::string title;
    std::string detail;
    // A finding whose maker sets no severity counts as Info, the mildest.
    Severity severity = Severity::Info;
    // No suggestion (nullopt) and an empty one are different values, also to operator==.
    std::optional<std::string> suggestion;
    // Order counts in the comparison: the same lines in another order make unequal findings.
    std::vector<Evidence> evidence;
    friend bool operator==(Finding const&, Finding const&) = default;
};

// A default-made Analysis is a valid empty answer: kind Unknown, no findings, zero lines.
struct Analysis {
    AnalysisKind kind = AnalysisKind::Unknown;
    std::vector<Finding> findings;
    std::string summary;
    std::uint64_t line_count = 0;
    std::vector<std::string> mod_list;
    // Nothing in the type ties this list to `mod_list`; code that fills one must not expect the
    // other to follow.
    std::vector<std::string> suspected_mods;
    std::optional<std::string> mc_version;
    std::optional<std::string> java_version;
    friend bool operator==(Analysis const&, Analysis const&) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::AnalysisKind> : EnumCodec<launcher::AnalysisKind> {
    static constexpr std::string_view name = "AnalysisKind";
    // The array's length is deduced from its rows, so a missing row does not show in the
    // declaration. The words are all lower case without a separator: CrashReport is "crashreport",
    // not "crashReport" as a field key would be.
    static constexpr std::array words {
        std::pair { launcher::AnalysisKind::CrashReport, std::string_view("crashreport") },
        std::pair { launcher::AnalysisKind::GameLog, std::string_view("gamelog") },
        std::pair { launcher::AnalysisKind::ServerLog, std::string_view("serverlog") },
        std::pair { launcher::AnalysisKind::Unknown, std::string_view("unknown") },
    };
};

// Stands before the codec of Finding, which has a Severity member: a specialization must be
// declared before the first use that would instantiate it.
template <>
struct Codec<launcher::Severity> : EnumCodec<launcher::Severity> {
    static constexpr std::string_view name = "Severity";
    static constexpr std::array words {
        std::pair { launcher::Severity::Info, std::string_view("info") },
        std::pair { launcher::Severity::Warning, std::string_view("warning") },
        std::pair { launcher::Severity::Critical, std::string_view("critical") },
    };
};

template <>
struct Codec<launcher::Evidence> : RecordCodec<launcher::Evidence> {
    static constexpr std::string_view name = "Evidence";
    // Each entry ties a JSON key to a member by pointer. The key is a literal, so renaming
    // `line_number` leaves "lineNumber" as it is, and changing the key changes what the other side
    // sees.
    static constexpr auto fields = std::tuple {
        required("lineNumber", &launcher::Evidence::line_number),
        required("text", &launcher::Evidence::text),
    };
};

template <>
struct Codec<launcher::Finding> : RecordCodec<launcher::Finding> {
    static constexpr std::string_view name = "Finding";
    // `suggestion` is the one entry listed as optional, matching the one std::optional member; a
    // member that changes its type needs its entry changed too.
    static constexpr auto fields = std::tuple {
        required("code", &launcher::Finding::code),
        required("title", &launcher::Finding::title),
        required("detail", &launcher::Finding::detail),
        required("severity", &launcher::Finding::severity),
        optional("suggestion", &launcher::Finding::suggestion),
        required("evidence", &launcher::Finding::evidence),
    };
};

template <>
struct Codec<launcher::Analysis> : RecordCodec<launcher::Analysis> {
    static constexpr std::string_view name = "Analysis";
    // A new member of Analysis takes part in operator== by itself but reaches the JSON only
    // through an entry here.
    static constexpr auto fields = std::tuple {
        required("kind", &launcher::Analysis::kind),
        required("findings", &launcher::Analysis::findings),
        required("summary", &launcher::Analysis::summary),
        required("lineCount", &launcher::Analysis::line_count),
        required("modList", &launcher::Analysis::mod_list),
        required("suspectedMods", &launcher::Analysis::suspected_mods),
        optional("mcVersion", &launcher::Analysis::mc_version),
        optional("javaVersion", &launcher::Analysis::java_version),
    };
};

} // namespace orvane::json
