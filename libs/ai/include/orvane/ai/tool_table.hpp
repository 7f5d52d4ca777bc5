// The eight actions the assistant may name, and the checks every argument of them passes: when a proposal is
// read, and again when the launcher carries it out, so a stored undo passes the same checks.
#pragma once

#include <orvane/core/result.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ai {

struct ToolSpec {
    std::string_view name;
    std::string_view description;
    bool mutating = false;
};

inline constexpr std::array<ToolSpec, 8> tool_table {
    ToolSpec { "read_instance_settings", "Read an instance's version, loader, memory and Java settings.", false },
    ToolSpec { "list_instance_mods", "List the mod files installed in an instance.", false },
    ToolSpec { "read_latest_log", "Read the tail of an instance's most recent log.", false },
    ToolSpec { "analyze_crash_report", "Run the deterministic diagnostics over a crash report file.", false },
    ToolSpec { "set_instance_memory", "Change an instance's allocated heap size.", true },
    ToolSpec { "disable_mod", "Disable one installed mod by renaming it to .disabled.", true },
    ToolSpec { "edit_instance_jvm_args", "Replace an instance's extra JVM arguments.", true },
    ToolSpec { "set_server_property", "Change one key in a server's server.properties.", true },
};

// The row named exactly `name` (no trimming, no case folding). Pure.
[[nodiscard]] std::optional<ToolSpec> find_tool(std::string_view name);

// "Actions you may propose (the application executes them):" and one "- name (safe|needs confirmation):
// description" line per tool, each ending with a line feed.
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
