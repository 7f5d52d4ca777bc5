// What the instance library needs of the application state: its data folder, database and claims, the table of
// running games as a running test, and the loader services.
#pragma once

#include "state/app_state.hpp"

#include <orvane/minecraft/instances.hpp>
#include <orvane/minecraft/loader_sources.hpp>

namespace orvane::launcher {

[[nodiscard]] minecraft::InstanceContext instance_context(AppState& state);

// Tests the table under its lock at the moment of each call.
[[nodiscard]] minecraft::RunningTest running_games_test(AppState& state);

[[nodiscard]] minecraft::LoaderSources loader_sources(AppState const& state);

} // namespace orvane::launcher
