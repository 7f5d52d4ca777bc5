/*
 * Lists the versions of a loader for one Minecraft version; the loader text is parsed first, so a
 * bad one is refused before the sources are asked for a list.
 */
#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"
#include "bridge/outcome_error.hpp"

namespace orvane::launcher {

CommandResult<std::vector<minecraft::LoaderVersionView>> loader_versions(AppState const& state,
                                                                         args::LoaderVersions const& args)
{
    auto const loader = ORVANE_TRY_COMMAND(minecraft::loader_argument(args.loader));
    return ORVANE_TRY_COMMAND(minecraft::list_loader_versions(loader_sources(state), loader, args.mc_version));
}

} // namespace orvane::launcher
