// The JSON form of an analysis: every key always written, in field order, absent values as null; the kinds and
// severities as lower-case words.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/diagnostics/analysis.hpp>

#include <array>
#include <string_view>
#include <utility>

// A kind added to the enum needs its pair here to have a word.
template <>
struct orvane::json::Codec<orvane::diagnostics::LogKind> : orvane::json::EnumCodec<orvane::diagnostics::LogKind> {
    using LogKind = orvane::diagnostics::LogKind;
    static constexpr std::string_view name = "LogKind";
    // The explicit string_view sets the pair's second type; a bare literal would deduce a char
    // pointer.
    static constexpr std::array words {
        std::pair { LogKind::CrashReport, std::string_view("crashreport") },
        std::pair { LogKind::GameLog, std::string_view("gamelog") },
        std::pair { LogKind::ServerLog, std::string_view("serverlog") },
        std::pair { LogKind::Unknown, std::string_view("unknown") },
    };
};

// The words do not carry the enum's ranking; in an analysis it shows only in the order of the
// findings.
template <>
struct orvane::json::Codec<orvane::diagnostics::Severity> : orvane::json::EnumCodec<orvane::diagnostics::Severity> {
    using Severity = orvane::diagnostics::Severity;
    static constexpr std::string_view name = "Severity";
    static constexpr std::array words {
        std::pair { Severity::Info, std::string_view("info") },
        std::pair { Severity::Warning, std::string_view("warning") },
        std::pair { Severity::Critical, std::string_view("critical") },
    };
};

// The tuple sets the key order, not the struct: lineNumber comes first here although the struct
// declares the text first.
template <>
struct orvane::json::Codec<orvane::diagnostics::EvidenceLine>
    : orvane::json::RecordCodec<orvane::diagnostics::EvidenceLine> {
    using EvidenceLine = orvane::diagnostics::EvidenceLine;
    static constexpr std::string_view name = "EvidenceLine";
    // Renaming a member breaks the build here, but a mistyped key still compiles and changes the
    // JSON.
    static constexpr auto fields = std::tuple {
        required("lineNumber", &EvidenceLine::line_number),
        required("text", &EvidenceLine::text),
    };
};

// Severity and evidence have their own codecs above. A specialization must be declared before the
// first use that would instantiate it, so keep nested types ahead of their holders.
template <>
struct orvane::json::Codec<orvane::diagnostics::Finding> : orvane::json::RecordCodec<orvane::diagnostics::Finding> {
    using Finding = orvane::diagnostics::Finding;
    static constexpr std::string_view name = "Finding";
    // collect_findings fills the suggestion for each rule it reports, so null stands for a finding
    // made without one.
    static constexpr auto fields = std::tuple {
        required("code", &Finding::code),
        required("title", &Finding::title),
        required("detail", &Finding::detail),
        required("severity", &Finding::severity),
        optional("suggestion", &Finding::suggestion),
        required("evidence", &Finding::evidence),
    };
};

template <>
struct orvane::json::Codec<orvane::diagnostics::Analysis> : orvane::json::RecordCodec<orvane::diagnostics::Analysis> {
    using Analysis = orvane::diagnostics::Analysis;
    static constexpr std::string_view name = "Analysis";
    // For javaVersion null and "" differ: null means no version was found, "" that the report had
    // "java.version = " with nothing after it.
    static constexpr auto fields = std::tuple {
        required("kind", &Analysis::kind),
        required("findings", &Analysis::findings),
        required("summary", &Analysis::summary),
        required("lineCount", &Analysis::line_count),
        required("modList", &Analysis::mod_list),
        required("suspectedMods", &Analysis::suspected_mods),
        optional("mcVersion", &Analysis::mc_version),
        optional("javaVersion", &Analysis::java_version),
    };
};
