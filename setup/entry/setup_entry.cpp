/*
 * Turns the command line into one action: print help or version, install or uninstall silently, or
 * open the window. run_setup picks the action, and only the silent path parses options here; the
 * window gets the command line untouched. A silent run scans its arguments into a SilentRequest,
 * hands it to the install or uninstall engine and turns the outcome into an exit code. Failures go
 * through print_error, while a success and its warnings go only to the setup log.
 */
#include "entry/setup_entry.hpp"

#include "engine/install_engine.hpp"
#include "engine/setup_paths.hpp"
#include "engine/uninstall_engine.hpp"
#include "entry/setup_output.hpp"
#include "window/setup_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace orvane::setup {

namespace {

// The silent options listed here have to match what scan_silent_arguments accepts. The default
// folder shown is the result when neither LOCALAPPDATA nor XDG_DATA_HOME is set.
constexpr std::string_view usage =
    "Orvane Launcher Setup\n"
    "\n"
    "  orvane-setup                         open the installer window\n"
    "  orvane-setup --silent                install without a window\n"
    "      --dir <folder>                   install into another folder\n"
    "      --no-desktop                     skip the desktop shortcut\n"
    "      --no-start-menu                  skip the applications menu entry\n"
    "      --launch                         start the launcher after installing\n"
    "  orvane-setup --uninstall             open the uninstall window\n"
    "  orvane-setup --uninstall --silent\n"
    "  orvane-setup --version\n"
    "  orvane-setup --help\n"
    "\n"
    "Default folder: ~/.local/share/Programs/Orvane Launcher\n"
    "Your settings, instances and game files are kept when you uninstall.";

bool has_argument(std::vector<std::string> const& arguments, std::string_view a, std::string_view b)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](std::string const& argument) { return argument == a || argument == b; });
}

// What a silent command line asks for. dir_given records that a folder option was present, even
// with an empty value, so the default folder replaces only an option that was left out.
struct SilentRequest {
    InstallOptions install;
    bool dir_given = false;
    bool uninstall = false;
};

// The first unknown option ends the scan, whatever came before it.
std::optional<SilentRequest> scan_silent_arguments(std::vector<std::string> const& arguments)
{
    SilentRequest request;
    // Set here whatever the default of InstallOptions is, so that a silent install starts the
    // launcher only on --launch.
    request.install.launchAfter = false;
    // Options may come in any order, and a repeated --dir overwrites the earlier one. --silent and
    // -s are accepted without effect, because run_setup has already acted on them.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string const& argument = arguments[i];
        if (argument == "--uninstall") {
            request.uninstall = true;
        } else if (argument == "--silent" || argument == "-s") {
        } else if (argument == "--launch") {
            request.install.launchAfter = true;
        } else if (argument == "--no-desktop") {
            request.install.desktopShortcut = false;
        } else if (argument == "--no-start-menu") {
            request.install.startMenuShortcut = false;
        } else if (argument == "--dir") {
            if (i + 1 == arguments.size()) {
                print_error("--dir needs an install folder");
                return std::nullopt;
            }
            // Takes the next argument as the folder whatever it looks like, and steps over it so
            // the loop does not read it as an option.
            request.install.dir = arguments[++i];
            request.dir_given = true;
        } else if (argument.starts_with("--dir=")) {
            // "--dir=" is six characters long, so "--dir=/opt/x" leaves "/opt/x".
            request.install.dir = argument.substr(6);
            request.dir_given = true;
        } else {
            print_error(fmt::format("Unknown option: {}", argument));
            return std::nullopt;
        }
    }
    return request;
}

void log_with_warnings(std::string_view line, std::vector<std::string> const& warnings)
{
    append_setup_log(line);
    for (auto const& warning : warnings)
        append_setup_log(warning);
}

} // namespace

std::string_view usage_text()
{
    return usage;
}

std::string version_text()
{
    return fmt::format("Orvane Launcher Setup {}\n", setup_version());
}

// A bad option returns 1 before either engine is called. Warnings are logged but leave the exit
// code at 0, since the install or uninstall itself went through. With --uninstall the install
// options are still parsed but have no effect.
int run_silent(std::vector<std::string> const& arguments, Payload const& payload)
{
    auto request = scan_silent_arguments(arguments);
    if (!request)
        return 1;
    if (request->uninstall) {
        auto report = uninstall_from(payload);
        if (!report) {
            print_error(report.error());
            return 1;
        }
        log_with_warnings(fmt::format("uninstalled from {}", report->dir), report->warnings);
        return 0;
    }
    if (!request->dir_given)
        request->install.dir = display_path(default_install_dir());
    auto report = install_to(request->install, payload);
    if (!report) {
        print_error(report.error());
        return 1;
    }
    log_with_warnings(fmt::format("installed {} {} into {}", report->version, product_name, report->dir),
                      report->warnings);
    return 0;
}

int run_setup(std::vector<std::string> const& command_line, Payload const& payload)
{
    // The program path is skipped only when there is one: argc may be 0, and stepping past the
    // start of an empty vector is undefined.
    std::vector<std::string> const arguments(command_line.begin() + (command_line.empty() ? 0 : 1), command_line.end());
    // Help wins over version, and both win over --silent, so "--silent --help" prints the usage
    // and installs nothing.
    if (has_argument(arguments, "--help", "-h")) {
        print_message(usage_text());
        return 0;
    }
    if (has_argument(arguments, "--version", "-V")) {
        print_message(version_text());
        return 0;
    }
    if (has_argument(arguments, "--silent", "-s"))
        return run_silent(arguments, payload);
    return run_setup_window(command_line, payload);
}

} // namespace orvane::setup
