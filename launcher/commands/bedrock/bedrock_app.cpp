/*
 * Finds the installed Minecraft for Windows and starts it through the Windows shell.
 * launch_bedrock asks find_bedrock_app_id, which has PowerShell list the Start menu apps and takes
 * the first line is_bedrock_app_id accepts, then hands that id to explorer.exe. Both programs are
 * located under the system root from the environment the options supply; without it the launch
 * ends before any process starts. Finding no app is an ordinary empty result of the search, but an
 * error for the launch.
 */
#include "commands/bedrock/bedrock_commands.hpp"

#include <orvane/core/process_output.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 2> bedrock_families {
    "Microsoft.MinecraftUWP_8wekyb3d8bbwe",
    "Microsoft.MinecraftWindows_8wekyb3d8bbwe",
};

// Stop makes a failing cmdlet end the script with a failure exit code; otherwise its empty output
// would read as "not installed". The wildcard is looser than bedrock_families, so the output is
// checked again.
constexpr std::string_view start_apps_query
    = "$ErrorActionPreference = 'Stop'; Get-StartApps | Where-Object { $_.AppID -like "
      "'Microsoft.Minecraft*_8wekyb3d8bbwe!*' } | ForEach-Object { $_.AppID }";

// A variable set to an empty string counts as unset, so no path is built on an empty root.
std::optional<fs::path> variable(char const* name)
{
    char const* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return fs::path(value);
}

bool is_app_part_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_';
}

CommandError detection_failed(std::string message)
{
    return command_error_msg("bedrock_detection_failed", std::move(message));
}

std::string exit_text(core::ExitStatus const& status)
{
    if (!status.code)
        return fmt::format("signal: {}", status.signal.value_or(0));
    // Windows reports crashes as large unsigned codes that turn negative in an int: -1073741819 is
    // shown as 0xc0000005, the form people look up.
    if (*status.code < 0)
        return fmt::format("exit code: 0x{:x}", static_cast<unsigned>(*status.code));
    return fmt::format("exit code: {}", *status.code);
}

std::optional<std::string> first_app_id(std::string_view output)
{
    auto const text = core::utf8_lossy(output);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto const end = rest.find('\n');
        auto line = rest.substr(0, end);
        // After a last line without a line feed the rest becomes empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        line = core::trim_unicode_whitespace(line); // Takes a carriage return before the line feed too.
        if (is_bedrock_app_id(line))
            return std::string(line);
    }
    return std::nullopt;
}

} // namespace

BedrockEnvironment read_bedrock_environment()
{
    return { variable("SystemRoot"), variable("APPDATA"), variable("LOCALAPPDATA") };
}

CommandResult<fs::path> system_root_path(BedrockEnvironment const& environment, fs::path const& relative)
{
    if (!environment.system_root)
        return tl::unexpected(command_error("bedrock_windows_path", "Windows system path is unavailable."));
    return *environment.system_root / relative;
}

bool is_bedrock_app_id(std::string_view text)
{
    // Splits at the first '!'. A second one lands in the app part and is refused there, as are
    // spaces, quotes and backslashes.
    auto const bang = text.find('!');
    if (bang == std::string_view::npos)
        return false;
    auto const family = text.substr(0, bang);
    auto const app = text.substr(bang + 1);
    return std::ranges::find(bedrock_families, family) != bedrock_families.end() && !app.empty()
        && std::ranges::all_of(app, is_app_part_char);
}

// Three outcomes: an error when the search could not run or failed, an empty optional when it ran
// and found nothing, or the id.
CommandResult<std::optional<std::string>> find_bedrock_app_id(BedrockOptions const& options)
{
    auto program = system_root_path(options.environment(), "System32/WindowsPowerShell/v1.0/powershell.exe");
    if (!program)
        return tl::unexpected(std::move(program).error());
    core::ProcessSpec spec;
    spec.program = std::move(*program);
    spec.args = { "-NoProfile", "-NonInteractive", "-Command", std::string(start_apps_query) };
    // A steady clock, so a change of the system time during the run cannot distort the comparison
    // with the limit.
    auto const started = std::chrono::steady_clock::now();
    auto ran = core::run_collecting_output(std::move(spec), { .time_limit = options.detection_limit });
    if (!ran) {
        // A start failure comes back at once; a failure after the whole limit is the limit.
        if (std::chrono::steady_clock::now() - started >= options.detection_limit)
            return tl::unexpected(detection_failed("Windows app detection timed out."));
        return tl::unexpected(detection_failed(ran.error().message()));
    }
    if (!ran->status.success())
        return tl::unexpected(
            detection_failed(fmt::format("Windows app detection failed ({}).", exit_text(ran->status))));
    return first_app_id(ran->standard_output);
}

CommandResult<void> launch_bedrock(BedrockOptions const& options)
{
    auto app_id = find_bedrock_app_id(options);
    if (!app_id)
        return tl::unexpected(std::move(app_id).error());
    // The outer result was checked above; this tests the optional inside it.
    if (!*app_id)
        return tl::unexpected(command_error("bedrock_not_installed", "Minecraft for Windows was not found."));
    auto explorer = system_root_path(options.environment(), "explorer.exe");
    if (!explorer)
        return tl::unexpected(std::move(explorer).error());
    core::ProcessSpec spec;
    spec.program = *explorer;
    spec.args = { fmt::format("shell:AppsFolder\\{}", **app_id) };
    spec.stdout_mode = core::StdioMode::Null; // Our own standard output may carry answers (orvane-cmd).
    auto child = core::spawn_process(spec);
    if (!child)
        return tl::unexpected(command_error_msg("bedrock_launch_failed", child.error().message()));
    // Nothing here waits for explorer.exe, so success means that it started, not that the game
    // did.
    reap_in_background(std::move(*child), *explorer);
    return {};
}

} // namespace orvane::launcher
