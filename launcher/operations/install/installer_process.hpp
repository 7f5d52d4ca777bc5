// One run of a loader's own installer program: Java in client-install mode against the shared game folder, in a
// process group of its own that ends with the launcher, its output shown as `install:progress`, held to a time
// limit and to the install's stop request.
#pragma once

#include "bridge/event_emitter.hpp"
#include "state/app_state.hpp"

#include <orvane/core/java_detect.hpp>
#include <orvane/core/result.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::launcher {

// Output lines an installer may print before its failure message stops listing them.
inline constexpr std::size_t installer_tail_lines = 60;

// After the output drain, how long the stopped output pumps are waited for. A stopped pump ends at once: this only
// bounds one still waiting for a thread of the blocking pool. So the step answers at most the drain and this after
// the installer has ended.
inline constexpr std::chrono::milliseconds installer_pump_stop_limit { 1'000 };

// Runs "{java} -jar {jar} --installClient {game folder}" from the game folder and waits for it: its output, secrets
// masked (each stream by its own core::StreamRedactor), as `install:progress` of stage "installer" for `id`, its last
// 60 lines kept for the failure message. Once it has
// ended, what it left running in its process group is ended too, and its output is read for at most the state's
// output drain more; then the reading stops, so a process it started in a session of its own, holding the
// streams, does not hold the install either. A set `cancel` kills its process group: Cancelled. Past the state's time
// limit its process group is killed: Process "the installer did not finish within {limit} and was ended. Last
// output:\n{lines}". Process for a failed start or "the installer exited with {status}. Last output:\n{lines}".
// Blocks, and the calling thread must stay until it returns: the installer is killed when that thread ends.
[[nodiscard]] Status run_installer_process(AppState& state, EventEmitter& events, std::string const& id,
                                           std::filesystem::path const& jar, core::JavaRuntime const& java,
                                           CancelFlag const& cancel);

} // namespace orvane::launcher
