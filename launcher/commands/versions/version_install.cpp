/*
 * Turns a request's loader text into a loader value, then runs or cancels the matching install.
 * Both default to vanilla when no loader is named, but only the install rejects an unknown name.
 */
#include "commands/versions/version_commands.hpp"

#include "operations/install/install_version.hpp"
#include "state/accessors.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

CommandResult<InstallSummary> version_install(AppState& state, EventEmitter& events, args::VersionInstall const& args)
{
    auto loader = minecraft::Loader::Vanilla;
    if (args.loader) {
        auto const parsed = minecraft::parse_loader(*args.loader);
        if (!parsed)
            return tl::unexpected(command_error_msg("invalid_loader", fmt::format("unknown loader {}", *args.loader)));
        loader = *parsed;
    }
    return ORVANE_TRY_COMMAND(install_version(state, events, args.mc_version, loader, args.loader_version));
}

bool version_cancel(AppState& state, args::VersionCancel const& args)
{
    auto const loader = args.loader ? minecraft::parse_loader(*args.loader).value_or(minecraft::Loader::Vanilla)
                                    : minecraft::Loader::Vanilla;
    // The key holds no loader version, so a cancel reaches the install of that game version and
    // loader whichever loader version was requested.
    return request_cancel(state, install_task_key(args.mc_version, loader));
}

} // namespace orvane::launcher
