// Who a launch plays as: the signed-in account when a usable session exists or can be renewed, else an offline
// player under the effective offline name of the settings.
#pragma once

#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/minecraft/launch_identity.hpp>

namespace orvane::launcher {

struct LaunchPlayer {
    minecraft::LaunchIdentity identity;
    bool offline = true;
};

// The session of refresh_launch_session as user type "msa"; offline when it fails with Auth (nobody signed in,
// a refused or unreachable account service). Other failures (a token file that cannot be read) are returned.
// Blocks on the network when the session needs renewing; any thread.
[[nodiscard]] Result<LaunchPlayer> choose_launch_player(AppState& state, core::Settings const& settings);

} // namespace orvane::launcher
