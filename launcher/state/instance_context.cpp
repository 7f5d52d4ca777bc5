/*
 * Adapts the application state to the types the instance library takes. The running test keeps a
 * reference to the state, which must therefore outlive it.
 */
#include "state/instance_context.hpp"

namespace orvane::launcher {

minecraft::InstanceContext instance_context(AppState& state)
{
    return { state.layout, state.db, state.instance_claims };
}

minecraft::RunningTest running_games_test(AppState& state)
{
    return [&state](std::string_view id) {
        return state.running_games.with([id](auto const& games) { return games.contains(id); });
    };
}

minecraft::LoaderSources loader_sources(AppState const& state)
{
    return { state.http_client, state.endpoints };
}

} // namespace orvane::launcher
