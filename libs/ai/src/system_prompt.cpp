#include <orvane/ai/system_prompt.hpp>

#include <orvane/ai/tool_table.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/diagnostics/excerpt.hpp>

#include <fmt/format.h>

namespace orvane::ai {

namespace {

constexpr std::size_t listed_mod_files = 80;
constexpr std::size_t history_entries = 40;

std::string_view kind_name(diagnostics::LogKind kind)
{
    switch (kind) {
    case diagnostics::LogKind::CrashReport:
        return "CrashReport";
    case diagnostics::LogKind::GameLog:
        return "GameLog";
    case diagnostics::LogKind::ServerLog:
        return "ServerLog";
    case diagnostics::LogKind::Unknown:
        break;
    }
    return "Unknown";
}

std::string instance_message(InstanceContext const& instance)
{
    std::string text = "Context about the instance in question:\n";
    text += fmt::format("- name: {}\n", instance.name);
    text += fmt::format("- Minecraft version: {}\n", instance.mc_version);
    text += fmt::format("- loader: {}", instance.loader);
    if (instance.loader_version)
        text += fmt::format(" {}", *instance.loader_version);
    text += '\n';
    text += fmt::format("- allocated heap: {} MB\n", instance.memory_mb);
    if (instance.java_path)
        text += fmt::format("- Java: {}\n", *instance.java_path);
    text += fmt::format("- installed mods: {}\n", instance.installed_mods);
    if (!instance.mod_files.empty()) {
        auto const shown = std::min(instance.mod_files.size(), listed_mod_files);
        text += fmt::format("- mod files: {}\n",
                            fmt::join(instance.mod_files.begin(), instance.mod_files.begin() + static_cast<std::ptrdiff_t>(shown), ", "));
        if (instance.mod_files.size() > listed_mod_files)
            text += fmt::format("  (\u2026 {} more)\n", instance.mod_files.size() - listed_mod_files);
    }
    return text;
}

std::string server_message(ServerContext const& server)
{
    return fmt::format("Context about the server in question:\n- name: {}\n- software: {} {}\n- port: {}\n"
                       "- allocated heap: {} MB\n- state: {}\n- EULA accepted: {}\n",
                       server.name, server.software, server.mc_version, server.port, server.memory_mb, server.state,
                       server.eula_accepted ? "yes" : "no");
}

std::string analysis_message(diagnostics::Analysis const& analysis)
{
    std::string text = "Deterministic analysis of the crash report or log:\n";
    text += fmt::format("- kind: {}\n", kind_name(analysis.kind));
    text += fmt::format("- summary: {}\n", analysis.summary);
    if (analysis.mc_version)
        text += fmt::format("- detected Minecraft version: {}\n", *analysis.mc_version);
    if (analysis.java_version)
        text += fmt::format("- detected Java: {}\n", *analysis.java_version);
    if (!analysis.suspected_mods.empty())
        text += fmt::format("- suspected mods: {}\n", fmt::join(analysis.suspected_mods, ", "));
    for (auto const& finding : analysis.findings) {
        text += fmt::format("- [{}] {}: {} \u2014 {}", severity_word(finding.severity), finding.code, finding.title,
                            finding.detail);
        if (finding.suggestion)
            text += fmt::format(" Suggested fix: {}", *finding.suggestion);
        text += '\n';
        if (!finding.evidence.empty())
            text += fmt::format("  evidence: {}\n", core::trim_unicode_whitespace(finding.evidence.front().text));
    }
    return text;
}

std::string log_message(std::string_view log, std::uint64_t budget, bool analysed)
{
    auto const excerpt = diagnostics::trim_log_excerpt(log, budget);
    std::string note;
    if (!analysed) {
        auto const scan = diagnostics::analyze_log(excerpt);
        std::vector<std::string_view> codes;
        for (auto const& finding : scan.findings)
            codes.push_back(finding.code);
        note = fmt::format("\n(Deterministic pre-scan of these logs found: {})",
                           codes.empty() ? std::string("no known pattern") : fmt::format("{}", fmt::join(codes, ", ")));
    }
    return fmt::format("Log excerpt (trimmed to {} bytes):\n```\n{}\n```{}", budget, excerpt, note);
}

} // namespace

std::string_view severity_word(diagnostics::Severity severity)
{
    switch (severity) {
    case diagnostics::Severity::Critical:
        return "critical";
    case diagnostics::Severity::Warning:
        return "warning";
    case diagnostics::Severity::Info:
        break;
    }
    return "info";
}

std::vector<ChatMessage> build_system_prompt(PromptContext const& context)
{
    std::vector<ChatMessage> messages;
    messages.push_back(system_message(system_prompt_head()));
    if (context.instance)
        messages.push_back(user_message(instance_message(*context.instance)));
    if (context.server)
        messages.push_back(user_message(server_message(*context.server)));
    if (context.analysis)
        messages.push_back(user_message(analysis_message(*context.analysis)));
    if (context.log)
        messages.push_back(user_message(
            log_message(*context.log, context.log_budget.value_or(default_log_budget_bytes), context.analysis.has_value())));
    auto const shown = std::min(context.history.size(), history_entries);
    for (std::size_t index = 0; index < shown; ++index) {
        auto const& entry = context.history[index];
        if (!core::is_blank(entry.content))
            messages.push_back(entry);
    }
    messages.push_back(user_message(context.question));
    return messages;
}

std::string truncate_for_prompt(std::string_view text)
{
    if (text.size() <= prompt_text_limit_bytes)
        return std::string(text);
    std::size_t cut = prompt_text_limit_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "\u2026[truncated]";
}

} // namespace orvane::ai
