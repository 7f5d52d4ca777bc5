// The actions the assistant may name, and the checks every argument of them passes: when a proposal is read, and
// again when the launcher carries it out, so a stored undo passes the same checks.
//
// ToolCall is the one list of tools: each alternative is a tool's arguments and carries its row of the table
// (`spec`); the table, the names and the read-only flag are derived from it.
#pragma once

#include <orvane/core/result.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvane::ai {

struct ToolSpec {
    std::string_view name;
    std::string_view description;
    bool mutating = false;
    // False for a tool the launcher writes only as an undo: the model is not told of it and cannot name it.
    bool offered = true;
};

struct ReadInstanceSettings {
    static constexpr ToolSpec spec { "read_instance_settings",
                                     "Read an instance's version, loader, memory and Java settings." };
    std::string instance_id;
    friend bool operator==(ReadInstanceSettings const&, ReadInstanceSettings const&) = default;
};

struct ListInstanceMods {
    static constexpr ToolSpec spec { "list_instance_mods", "List the mod files installed in an instance." };
    std::string instance_id;
    friend bool operator==(ListInstanceMods const&, ListInstanceMods const&) = default;
};

struct ReadLatestLog {
    static constexpr ToolSpec spec { "read_latest_log", "Read the tail of an instance's most recent log." };
    std::string instance_id;
    friend bool operator==(ReadLatestLog const&, ReadLatestLog const&) = default;
};

struct AnalyzeCrashReport {
    static constexpr ToolSpec spec { "analyze_crash_report",
                                     "Run the deterministic diagnostics over a crash report file." };
    std::string instance_id;
    std::string filename;
    friend bool operator==(AnalyzeCrashReport const&, AnalyzeCrashReport const&) = default;
};

struct SetInstanceMemory {
    static constexpr ToolSpec spec { "set_instance_memory", "Change an instance's allocated heap size.", true };
    std::string instance_id;
    std::uint32_t memory_mb = 0;
    friend bool operator==(SetInstanceMemory const&, SetInstanceMemory const&) = default;
};

struct DisableMod {
    static constexpr ToolSpec spec { "disable_mod", "Disable one installed mod by renaming it to .disabled.", true };
    std::string instance_id;
    std::string filename;
    friend bool operator==(DisableMod const&, DisableMod const&) = default;
};

struct EditInstanceJvmArgs {
    static constexpr ToolSpec spec { "edit_instance_jvm_args", "Replace an instance's extra JVM arguments.", true };
    std::string instance_id;
    std::vector<std::string> jvm_args;
    friend bool operator==(EditInstanceJvmArgs const&, EditInstanceJvmArgs const&) = default;
};

struct SetServerProperty {
    static constexpr ToolSpec spec { "set_server_property", "Change one key in a server's server.properties.", true };
    std::string server_id;
    std::string key;
    std::string value;
    friend bool operator==(SetServerProperty const&, SetServerProperty const&) = default;
};

// The undo of disable_mod.
struct EnableMod {
    static constexpr ToolSpec spec { .name = "enable_mod", .mutating = true, .offered = false };
    std::string instance_id;
    std::string filename;
    friend bool operator==(EnableMod const&, EnableMod const&) = default;
};

using ToolCall = std::variant<ReadInstanceSettings, ListInstanceMods, ReadLatestLog, AnalyzeCrashReport,
                              SetInstanceMemory, DisableMod, EditInstanceJvmArgs, SetServerProperty, EnableMod>;

// Calls `visit(std::type_identity<Tool> {})` for each tool in the list's order.
template <class Visit>
constexpr void for_each_tool(Visit&& visit)
{
    [&]<class... Tools>(std::type_identity<std::variant<Tools...>>) {
        (visit(std::type_identity<Tools> {}), ...);
    }(std::type_identity<ToolCall> {});
}

// Every tool's row, in the list's order: a call's row is tool_table[call.index()].
inline constexpr auto tool_table = []<class... Tools>(std::type_identity<std::variant<Tools...>>) {
    return std::array<ToolSpec, sizeof...(Tools)> { Tools::spec... };
}(std::type_identity<ToolCall> {});

[[nodiscard]] constexpr ToolSpec const& tool_spec(ToolCall const& call)
{
    return tool_table[call.index()];
}

// The row of the offered tool named exactly `name` (no trimming, no case folding). Pure.
[[nodiscard]] std::optional<ToolSpec> find_tool(std::string_view name);

// "Actions you may propose (the application executes them):" and one "- name (safe|needs confirmation):
// description" line per offered tool, each ending with a line feed.
[[nodiscard]] std::string tool_list_text();
// The tool list followed by the instructions for writing an action block.
[[nodiscard]] std::string tool_prompt_section();
// The assistant's role and rules, two line feeds, then the tool prompt section: the system message.
[[nodiscard]] std::string system_prompt_head();

// Each check returns InvalidInput with a message written for the model as well as the user. Pure; any thread.

// The trimmed id when it is 1..=128 bytes without control characters; else "{label} is missing or not a valid
// identifier".
[[nodiscard]] Result<std::string> require_identifier(std::string_view text, std::string_view label);
inline constexpr std::uint32_t min_tool_memory_mb = 512;
inline constexpr std::uint32_t max_tool_memory_mb = 65'536;
[[nodiscard]] Status validate_memory_mb(std::uint32_t memory_mb);
// At most 40 entries, each 1..=512 bytes trimmed without control characters, none loading an agent, the boot
// class path or a security manager.
[[nodiscard]] Status validate_jvm_args(std::vector<std::string> const& arguments);
// A ".jar" or ".jar.disabled" name of 1..=200 bytes (trimmed) with no separator, no ".." and no control character.
[[nodiscard]] Status validate_mod_file_name(std::string_view name);
[[nodiscard]] Status validate_crash_report_name(std::string_view name);
// The same rule untrimmed and with any extension: a name that can only stay inside the folder it is joined to.
[[nodiscard]] Status validate_file_name(std::string_view name);
[[nodiscard]] Status validate_property_key(std::string_view key);
[[nodiscard]] Status validate_property_value(std::string_view value);

} // namespace orvane::ai
