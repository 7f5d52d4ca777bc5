// A server another process runs (a second launcher, orvane-cmd, or one whose launcher has ended): its console is out
// of reach, so its processes, found by its run's claim, are asked to end by SIGTERM, on which a server's shutdown
// hook saves the world and exits as on "stop", and killed when they have not ended after the stop grace.
#include "commands/servers/server_commands.hpp"
#include "commands/servers/server_stop_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/log.hpp>

#include <fmt/format.h>

#include <csignal>
#include <thread>

namespace orvane::launcher {

namespace {

// How long the processes get to go once killed; the kernel ends them at once, unless one is stuck in the kernel.
constexpr std::chrono::seconds kill_grace { 10 };

// Each process found: one that has ended since, or whose id now names another process, is passed over.
void signal_each(std::vector<core::ProcessIdentity> const& processes, int signal, std::string_view id)
{
    for (auto const& process : processes) {
        auto const sent = core::signal_process(process, signal);
        if (!sent)
            ORVANE_LOG_WARN("orvane::server", "could not signal a server process",
                            { { "server", std::string(id) }, { "error", sent.error().message() } });
    }
}

bool runs_elsewhere(AppState& state, std::string const& id)
{
    auto const runs = look_at_runs(state);
    return !runs || runs->running(core::ClaimedThing::Server, id);
}

// Whether the run's claim was let go before `deadline`, looked at every `poll`.
bool ended_within(AppState& state, std::string const& id, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (!runs_elsewhere(state, id))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(state.server_timings.exit_watch.poll_interval);
    }
}

void watch_stop(AppState& state, EventEmitter& events, std::string const& id,
                std::vector<core::ProcessIdentity> const& processes)
{
    auto const asked = std::chrono::steady_clock::now();
    bool ended = ended_within(state, id, asked + state.server_timings.exit_watch.stop_grace);
    if (!ended) {
        signal_each(processes, SIGKILL, id);
        ended = ended_within(state, id, std::chrono::steady_clock::now() + kill_grace);
    }
    auto const row = state.db.get_server(id);
    if (!ended) {
        emit_server_state(state, events, id, "running", run_holders_text(state, core::ClaimedThing::Server, id));
        if (row)
            state.db.log_activity("warning", "server", fmt::format("{} did not stop", row->name), std::nullopt);
        return;
    }
    if (row)
        state.db.log_activity("info", "server", fmt::format("{} stopped", row->name),
                              std::string("it ran in another process"));
    emit_server_state(state, events, id, "stopped");
}

} // namespace

CommandResult<void> stop_server_elsewhere(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                          std::string const& id)
{
    auto const processes = ORVANE_TRY_COMMAND(core::run_claim_holders(state->layout, core::ClaimedThing::Server, id));
    if (processes.empty())
        return core_rejection(core::CoreError::not_found("that server is not running"));
    auto const last = state->server_exit_states.with([&](auto& states) {
        auto const found = states.find(id);
        return found == states.end() ? std::string() : found->second;
    });
    // A stop asked for here already goes its way.
    if (last == "stopping")
        return {};
    signal_each(processes, SIGTERM, id);
    emit_server_state(*state, events, id, "stopping");
    state->runtime.spawn_blocking(
        [state, &events, id, processes] { watch_stop(*state, events, id, processes); });
    return {};
}

} // namespace orvane::launcher
