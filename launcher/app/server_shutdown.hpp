// What the launcher does on its way out: dedicated servers it started must not outlive it unannounced.
#pragma once

#include "state/app_state.hpp"

namespace orvane::launcher {

// Stops every dedicated server that still runs, blocking until they have ended. Reports nothing; from the
// backend's end, on the thread that ends it.
void stop_servers_before_exit(AppState& state);

} // namespace orvane::launcher
