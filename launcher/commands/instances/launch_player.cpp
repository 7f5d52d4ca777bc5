#include "commands/instances/launch_player.hpp"

namespace orvane::launcher {

LaunchPlayer choose_launch_player(core::Settings const& settings)
{
    return { minecraft::offline_session(core::effective_offline_username(settings)), true };
}

} // namespace orvane::launcher
