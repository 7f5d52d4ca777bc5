// The launcher's command side, whatever carries its invokes and events: the task runtime, the event emitter, the
// dispatcher and, once started, the application state with its bodies registered and the boot task running.
// The window program and the web test harness each put their own transport in front of it.
#pragma once

#include "commands/command_bodies.hpp"
#include "commands/dispatcher.hpp"
#include "commands/event_emitter.hpp"
#include "commands/event_sink.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>

#include <memory>

namespace orvane::launcher {

class LauncherBackend {
public:
    // `sink` must outlive the backend.
    explicit LauncherBackend(EventSink& sink, CommandServices services = {});
    LauncherBackend(LauncherBackend const&) = delete;
    LauncherBackend& operator=(LauncherBackend const&) = delete;

    // Builds the state from `options` (its runtime is the backend's own), registers the command bodies, settles
    // the update history left by an earlier self-update (a failure only logs) and starts the boot task without
    // waiting for it. The errors of new_app_state. Once; before the first dispatch.
    [[nodiscard]] Status start(StateOptions options);

    // As CommandDispatcher::dispatch_command. Any thread.
    [[nodiscard]] bool dispatch_command(Invoke&& invoke) { return m_dispatcher.dispatch_command(std::move(invoke)); }

    // Null before start().
    [[nodiscard]] std::shared_ptr<AppState> const& state() const { return m_state; }

private:
    // In this order: the runtime waits for its tasks before the emitter they emit through goes.
    EventEmitter m_events;
    core::TaskRuntime m_runtime;
    CommandDispatcher m_dispatcher;
    CommandServices m_services;
    std::shared_ptr<AppState> m_state;
};

} // namespace orvane::launcher
