// The launcher's command side, whatever carries its invokes and events: the task runtime, the event emitter, the
// dispatcher and, once started, the application state with its bodies registered and the boot task running.
// The window program and the web test harness each put their own transport in front of it. It is the one owner
// of these parts: it builds them and takes them down in a fixed order, so no job outlives what it captured.
#pragma once

#include "commands/command_bodies.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/event_sink.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace orvane::launcher {

// How long the end waits for stopped jobs: a transfer, lock wait or network call ends at once on its stop
// request, so only a job stuck where no request reaches it takes this long.
inline constexpr std::chrono::milliseconds job_stop_limit { 1500 };

class LauncherBackend {
public:
    // `sink` must outlive the backend.
    explicit LauncherBackend(EventSink& sink, CommandServices services = {}, core::RuntimeOptions runtime = {});
    // As shutdown() when it has not run, but waits for every job however long it takes.
    ~LauncherBackend();
    LauncherBackend(LauncherBackend const&) = delete;
    LauncherBackend& operator=(LauncherBackend const&) = delete;

    // Builds the state from `options` (its runtime is the backend's own), registers the command bodies, settles
    // the update history left by an earlier self-update (a failure only logs) and starts the boot task without
    // waiting for it. The errors of new_app_state. Once; before the first dispatch.
    [[nodiscard]] Status start(StateOptions options);

    // As CommandDispatcher::dispatch_command. Any thread, until shutdown begins.
    [[nodiscard]] bool dispatch_command(Invoke&& invoke) { return m_dispatcher->dispatch_command(std::move(invoke)); }

    // Null before start().
    [[nodiscard]] std::shared_ptr<AppState> const& state() const { return m_state; }

    // Asks every long job to stop (the state's exit) and returns at once; shutdown() still follows. A transport
    // whose own end waits for the answers of running commands asks this first, so a command held by a silent
    // server answers at once rather than when the server gives up. Any thread, after start().
    void request_exit();

    // The end, in this order: every long job is asked to stop; the running servers are stopped; the runtime
    // refuses new work and drops what has not started; the running jobs get up to `limit` to end. Then the
    // dispatcher (whose bodies hold the state), the state, and the emitter once it has delivered what was queued.
    // False when a job was still running at the limit: everything is left standing, and the caller ends the
    // process without unwinding. Once; not from a runtime thread; nothing dispatches after it has begun.
    [[nodiscard]] bool shutdown(std::chrono::milliseconds limit = job_stop_limit);

private:
    void ask_jobs_to_stop();
    // In the order the end needs: the runtime (waiting for its jobs), the dispatcher, the state, the emitter.
    void release_parts();

    std::optional<EventEmitter> m_events;
    std::optional<core::TaskRuntime> m_runtime;
    std::optional<CommandDispatcher> m_dispatcher;
    CommandServices m_services;
    std::shared_ptr<AppState> m_state;
    bool m_shut_down = false;
};

} // namespace orvane::launcher
