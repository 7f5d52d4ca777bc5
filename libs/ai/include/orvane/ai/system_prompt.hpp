// What the local model sees: the system message with the assistant's role, rules and actions, one message per
// kind of context (instance, server, log analysis, log excerpt), the recent conversation and the question.
#pragma once

#include <orvane/ai/model_server.hpp>
#include <orvane/diagnostics/analysis.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

inline constexpr std::string_view assistant_base_text =
    "You are Orvane Launcher's assistant, helping a user with Minecraft: Java Edition, Bedrock Edition, mods, mod "
    "loaders (Fabric, Quilt, Forge, NeoForge), modpacks, Java runtimes, server administration, configuration files, "
    "crash reports and performance.\n"
    "\n"
    "Rules you must follow:\n"
    "- You can read only what is included in this conversation. You cannot read the user's disks, run commands, or "
    "change anything yourself.\n"
    "- You may propose concrete changes (edit this property, disable that mod, raise the heap to this value), but "
    "Orvane Launcher executes them only after the user confirms. Say clearly when an action needs confirmation.\n"
    "- Never invent version numbers, mod names, hashes or download URLs. If you need a fact you do not have, ask for "
    "it or say it is unknown.\n"
    "- Prefer the smallest correct fix, and explain the trade-off. Do not recommend aggressive JVM flags or "
    "'optimisations' you cannot justify.\n"
    "- Distinguish what is certain from what is a hypothesis, and say which evidence supports your conclusion.\n"
    "- Be concise: short paragraphs or a short list, no filler.\n"
    "- Answer in the language the user writes in.";

inline constexpr std::uint64_t default_log_budget_bytes = 8192;
inline constexpr std::size_t prompt_text_limit_bytes = 8192;

struct InstanceContext {
    std::string name;
    std::string mc_version;
    std::string loader;
    std::optional<std::string> loader_version;
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::uint64_t installed_mods = 0;
    std::vector<std::string> mod_files; // Sorted.
};

struct ServerContext {
    std::string name;
    std::string software;
    std::string mc_version;
    std::string state;
    std::uint32_t memory_mb = 0;
    std::uint16_t port = 0;
    bool eula_accepted = false;
};

struct PromptContext {
    std::optional<std::uint64_t> log_budget; // default_log_budget_bytes when absent.
    std::string question; // Trimmed by the caller.
    std::vector<ChatMessage> history; // Oldest first.
    std::optional<InstanceContext> instance;
    std::optional<ServerContext> server;
    std::optional<diagnostics::Analysis> analysis;
    std::optional<std::string> log; // Already redacted.
};

// The messages to send, in order. Never fails. Pure (the log pre-scan reads only the excerpt); any thread.
[[nodiscard]] std::vector<ChatMessage> build_system_prompt(PromptContext const& context);

// `text` when it is at most prompt_text_limit_bytes long; else its longest prefix within that which ends on a
// character boundary, followed by "…[truncated]". Pure.
[[nodiscard]] std::string truncate_for_prompt(std::string_view text);

// "info", "warning" or "critical".
[[nodiscard]] std::string_view severity_word(diagnostics::Severity severity);

} // namespace orvane::ai
