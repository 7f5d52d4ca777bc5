#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"
#include "bridge/outcome_error.hpp"

namespace orvane::launcher {

CommandResult<std::vector<minecraft::LoaderVersionView>> loader_versions(AppState const& state,
                                                                         args::LoaderVersions const& args)
{
    auto const loader = minecraft::loader_argument(args.loader);
    if (!loader)
        return tl::unexpected(command_error_from_outcome(loader.error()));
    auto versions = minecraft::list_loader_versions(loader_sources(state), *loader, args.mc_version);
    if (!versions)
        return core_rejection(std::move(versions).error());
    return std::move(*versions);
}

} // namespace orvane::launcher
