/*
 * Turns the result of refresh_launch_session into the identity that prepare_launch builds the
 * command line from.
 */
#include "commands/instances/launch_player.hpp"

#include "commands/accounts/launch_session.hpp"

#include <orvane/core/error.hpp>

namespace orvane::launcher {

Result<LaunchPlayer> choose_launch_player(AppState& state, core::Settings const& settings)
{
    auto session = refresh_launch_session(state);
    if (!session) {
        // Auth is the one kind that leads to offline play; with any other, prepare_launch stops
        // before it builds a command.
        if (session.error().kind() != core::ErrorKind::Auth)
            return fail(std::move(session).error());
        return LaunchPlayer { minecraft::offline_session(core::effective_offline_username(settings)), true };
    }
    return LaunchPlayer { { std::move(session->name), std::move(session->uuid), std::move(session->access_token),
                            "msa", std::move(session->xuid) },
                          false };
}

} // namespace orvane::launcher
