// The stop of a server that another process runs.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/event_emitter.hpp"
#include "state/app_state.hpp"

#include <memory>
#include <string>

namespace orvane::launcher {

// Stops the server `id` that another process runs (or ran, and ended leaving it running): SIGTERM now to the
// processes of its run (the one its record names and every process in the group it leads, each pinned and checked
// again before each signal), and "stopping"; then, on the blocking pool, "stopped" once all of them have ended and
// the run lock is free (a launcher watching the run lets go of it once it has seen them end), after SIGKILL to each
// when the stop grace (server_timings.exit_watch) has passed first; or "running", naming what still holds the run
// lock (a process that left the group), when they have not ended even then or the lock stays held. Nothing is
// signalled and the answer says why when: no run holds it ("that server is not running"); a delete of it runs
// ("delete_under_way"); its run has no live process this one may signal (none recorded, one in another pid
// namespace, another user's, a launcher). Nothing more when a stop of it asked for here is under way. Reads the run's
// record once. Call holding the server's operation lock.
[[nodiscard]] CommandResult<void> stop_server_elsewhere(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                                        std::string const& id);

} // namespace orvane::launcher
