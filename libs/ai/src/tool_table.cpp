#include <orvane/ai/tool_table.hpp>

#include <orvane/ai/system_prompt.hpp>
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::ai {

namespace {

constexpr std::string_view proposal_instructions =
    "To propose one, end your answer with a fenced block tagged `action` holding one JSON object, for example:\n"
    "```action\n"
    "{\"tool\": \"set_instance_memory\", \"argument\": {\"instanceId\": \"<instance id>\", \"memoryMb\": 4096}}\n"
    "```\n"
    "Rules for actions: propose at most two, only when they follow from the evidence you were given; never say an "
    "action is already done; the user confirms every action that changes files.";

bool stays_in_folder(std::string_view name)
{
    return !name.empty() && name.size() <= 200 && name.find_first_of("/\\") == std::string_view::npos
        && name.find("..") == std::string_view::npos && !core::has_control_character(name);
}

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::optional<ToolSpec> find_tool(std::string_view name)
{
    auto const row = std::find_if(tool_table.begin(), tool_table.end(),
                                  [&](ToolSpec const& spec) { return spec.offered && spec.name == name; });
    if (row == tool_table.end())
        return std::nullopt;
    return *row;
}

std::string tool_list_text()
{
    std::string text = "Actions you may propose (the application executes them):\n";
    for (auto const& spec : tool_table)
        if (spec.offered)
            text += fmt::format("- {} ({}): {}\n", spec.name, spec.mutating ? "needs confirmation" : "safe", spec.description);
    return text;
}

std::string tool_prompt_section()
{
    return tool_list_text() + "\n" + std::string(proposal_instructions);
}

std::string system_prompt_head()
{
    return std::string(assistant_base_text) + "\n\n" + tool_prompt_section();
}

Result<std::string> require_identifier(std::string_view text, std::string_view label)
{
    auto const trimmed = core::trim_unicode_whitespace(text);
    if (trimmed.empty() || trimmed.size() > 128 || core::has_control_character(trimmed))
        return fail(core::CoreError::invalid_input(fmt::format("{} is missing or not a valid identifier", label)));
    return std::string(trimmed);
}

Status validate_memory_mb(std::uint32_t memory_mb)
{
    if (memory_mb < min_tool_memory_mb || memory_mb > max_tool_memory_mb)
        return fail(core::CoreError::invalid_input(
            fmt::format("{} MB is outside the {}\u2013{} MB range", memory_mb, min_tool_memory_mb, max_tool_memory_mb)));
    return {};
}

Status validate_jvm_args(std::vector<std::string> const& arguments)
{
    if (arguments.size() > 40)
        return fail(core::CoreError::invalid_input("at most 40 extra JVM arguments are accepted"));
    constexpr std::array<std::string_view, 5> refused { "-javaagent", "-agentlib", "-agentpath", "-xbootclasspath",
                                                         "-djava.security.manager" };
    for (auto const& argument : arguments) {
        auto const trimmed = core::trim_unicode_whitespace(argument);
        if (trimmed.empty() || trimmed.size() > 512 || core::has_control_character(trimmed))
            return fail(core::CoreError::invalid_input(fmt::format("{} is not a usable JVM argument", argument)));
        // The refused prefixes are ASCII without a letter that another script lower-cases into, so ASCII
        // lower-casing decides as full Unicode lower-casing would.
        auto const lowered = core::ascii_lowercase(trimmed);
        for (auto const prefix : refused)
            if (lowered.starts_with(prefix))
                return fail(core::CoreError::invalid_input(fmt::format(
                    "{} loads native code or replaces the security manager, which the launcher refuses", trimmed)));
    }
    return {};
}

Status validate_mod_file_name(std::string_view name)
{
    auto const trimmed = core::trim_unicode_whitespace(name);
    if (!stays_in_folder(trimmed) || !(ends_with(trimmed, ".jar") || ends_with(trimmed, ".jar.disabled")))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a mod file name inside the instance", trimmed)));
    return {};
}

Status validate_crash_report_name(std::string_view name)
{
    auto const trimmed = core::trim_unicode_whitespace(name);
    if (!stays_in_folder(trimmed))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a file name inside the crash-reports folder", trimmed)));
    return {};
}

Status validate_file_name(std::string_view name)
{
    if (!stays_in_folder(name))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a file name inside a known folder", name)));
    return {};
}

Status validate_property_key(std::string_view key)
{
    bool const ok = !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    });
    if (!ok)
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a server.properties key", key)));
    return {};
}

Status validate_property_value(std::string_view value)
{
    if (value.size() > 2048 || core::has_control_character(value))
        return fail(core::CoreError::invalid_input("the property value is too long or contains a control character"));
    return {};
}

} // namespace orvane::ai
