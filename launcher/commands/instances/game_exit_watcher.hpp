// The end of a launched game: once its process has ended, the game leaves the table of running games, a clean
// exit adds the session to the instance's play time, and the activity page and the front end hear how it ended.
#pragma once

#include "bridge/event_emitter.hpp"
#include "commands/instances/running_game_entry.hpp"
#include "state/app_state.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/process.hpp>

#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>

namespace orvane::launcher {

struct LaunchedGame {
    std::string instance_id;
    core::ChildProcess process;
    std::chrono::steady_clock::time_point started; // On the state's clock.
    std::optional<RunningGameEntry> entry; // Goes once the process has ended.
    std::array<std::future<void>, 2> output_read; // Ready when each output pump has reached the end of its stream.
    std::optional<HeldRun> run; // This launcher's copy of the run's claim: goes once the process has ended.
};

// How long the watcher waits, after the game's process has ended, for its last output to be read. A process the
// game started can keep the streams open for longer; the exit is then reported without waiting for it.
inline constexpr std::chrono::seconds output_drain_limit { 5 };

// Waits for the process and what of its group runs on after it (a wrapper's game), then (up to output_drain_limit)
// for its output to be read, so `game:exited` follows the last `game:log` and a new launch's fresh output log gets no
// lines of this run. Then removes the running entry; for exit code 0 only, adds the whole seconds from `started` to
// the run's end to the row's play time and sets its last-played time; writes the activity row "game exited ({}s,
// code Some(N))" ("info" for code 0, else "warn"); emits `game:exited`. A game ended by a signal has no exit code
// and is no success (code None), like one whose wait failed. Failures to record or emit are dropped. Blocks until
// the game ends: run it on the blocking pool.
void watch_game_process(AppState& state, EventEmitter& events, LaunchedGame game);

} // namespace orvane::launcher
