// Who a launch plays as. Sign-in is not part of the launcher yet, so every launch is offline under the effective
// offline name of the settings; this is the one place a launch will ask for the signed-in session, and fall back
// to offline when there is none.
#pragma once

#include <orvane/core/settings.hpp>
#include <orvane/minecraft/launch_identity.hpp>

#include <string_view>

namespace orvane::launcher {

// The launcher's public OAuth client identifier, which the game receives as ${clientid}. Sign-in sends the same
// value.
inline constexpr std::string_view oauth_client_id = "4f7a2c91d06b3e58";

struct LaunchPlayer {
    minecraft::LaunchIdentity identity;
    bool offline = true;
};

// The offline identity of effective_offline_username. Pure; any thread.
[[nodiscard]] LaunchPlayer choose_launch_player(core::Settings const& settings);

} // namespace orvane::launcher
