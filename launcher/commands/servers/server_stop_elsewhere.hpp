// The stop of a server that another process runs.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/event_emitter.hpp"
#include "state/app_state.hpp"

#include <memory>
#include <string>

namespace orvane::launcher {

// Stops the server `id` that another process runs (or ran, and ended leaving it running): SIGTERM now to the
// processes of this user that hold its run's claim, checked to be the same processes before each signal, and
// "stopping"; then, on the blocking pool, "stopped" once the claim is let go, after SIGKILL to the same processes
// when the stop grace (server_timings.exit_watch) has passed first, or "running" naming what still holds it when
// they have not ended even then. "that server is not running" when no process holds its claim; nothing more when a
// stop of it asked for here is under way. Call holding the server's operation lock.
[[nodiscard]] CommandResult<void> stop_server_elsewhere(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                                        std::string const& id);

} // namespace orvane::launcher
