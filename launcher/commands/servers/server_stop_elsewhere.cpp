// A server another process runs (a second launcher, orvane-cmd, or one whose launcher has ended): its console is out
// of reach, so the processes its run started, known by the run's record (the recorded process and what still runs in
// its process group, as a wrapper that did not exec leaves the server), are asked to end by SIGTERM, on which a
// server's shutdown hook saves the world and exits as on "stop", and killed when they have not ended after the stop
// grace. Whoever merely holds the claim's files open is no server and is never signalled.
#include "commands/servers/server_commands.hpp"
#include "commands/servers/server_stop_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/cross_process_claim.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/run_processes.hpp>
#include <orvane/core/run_record.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <csignal>

namespace orvane::launcher {

namespace {

// How long the run's processes get to go once killed, and then the launcher that watched them to let go of the run:
// the kernel ends a killed process at once, unless it is stuck in the kernel, and a watching launcher looks every
// exit_watch.poll_interval.
constexpr std::chrono::seconds kill_grace { 10 };

void signal_run(core::RunProcesses& processes, int signal, std::string const& id)
{
    auto const sent = processes.signal(signal);
    if (!sent)
        ORVANE_LOG_WARN("orvane::server", "could not signal a server process",
                        { { "server", id }, { "error", sent.error().message() } });
}

bool ended_within(core::RunProcesses& processes, std::chrono::milliseconds wait, std::string const& id)
{
    auto const ended = processes.ended_within(wait);
    if (!ended) {
        ORVANE_LOG_WARN("orvane::server", "could not watch a server process",
                        { { "server", id }, { "error", ended.error().message() } });
        return false;
    }
    return *ended;
}

// One history line a stop: the launcher that started the run writes it when it sees the run end, while it lives,
// and removes the run's record before it lets go of the run lock; else this one does, and removes the record its
// launcher left. Called once the lock is free, so the record tells which (a launcher may end as soon as it lets go).
void record_end(AppState& state, std::string const& id, core::RunRecord const& run)
{
    auto const removed = core::remove_run_record(state.layout, core::ClaimedThing::Server, id, run.process);
    core::warn_on_failure(removed, "orvane::server", "the record of a run that ended was not removed");
    if (removed && !*removed)
        return;
    if (auto const row = state.db.get_server(id))
        state.db.log_activity("info", "server", fmt::format("{} stopped", row->name),
                              std::string("it ran in another process"));
}

// A run is all of its processes: it has stopped once every one has ended and its lock is free, not when the first
// one ends. A process that left the group and holds the lock still is named, and the run is said to run on.
void watch_stop(AppState& state, EventEmitter& events, std::string const& id, core::RunRecord const& run,
                core::RunProcesses processes)
{
    bool ended = ended_within(processes, state.server_timings.exit_watch.stop_grace, id);
    if (!ended) {
        signal_run(processes, SIGKILL, id);
        ended = ended_within(processes, kill_grace, id);
    }
    if (!ended || !core::run_lock_freed_within(state.layout, core::ClaimedThing::Server, id, kill_grace)) {
        emit_server_state(state, events, id, "running", run_holders_text(state, core::ClaimedThing::Server, id, run));
        if (auto const row = state.db.get_server(id))
            state.db.log_activity("warning", "server", fmt::format("{} did not stop", row->name), std::nullopt);
        return;
    }
    record_end(state, id, run);
    emit_server_state(state, events, id, "stopped");
}

CommandError not_running()
{
    return command_error_from_core(core::CoreError::not_found("that server is not running"));
}

// A run whose claim is held with no process of its own to stop: a helper the server left, or a launcher that kept
// no record.
CommandError no_server_process(AppState& state, std::string const& id, std::optional<core::RunRecord> const& run)
{
    auto error = command_error_from_core(
        core::CoreError::process("no server process of this run is known; end what holds it to stop it"));
    error.detail = run_holders_text(state, core::ClaimedThing::Server, id, run);
    return error;
}

} // namespace

CommandResult<void> stop_server_elsewhere(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                          std::string const& id)
{
    // Read once for the whole stop: what the lock leaves open, which processes to stop, whom to name.
    auto const run = core::read_run_record(state->layout, core::ClaimedThing::Server, id);
    auto const runs = look_at_runs(*state);
    auto const claimed = runs ? runs->state(core::ClaimedThing::Server, id, run) : core::RunClaimState::None;
    if (claimed == core::RunClaimState::Deleting)
        return tl::unexpected(delete_under_way(core::ClaimedThing::Server, id));
    auto const nothing_to_stop = [&] {
        return tl::unexpected(claimed == core::RunClaimState::Running ? no_server_process(*state, id, run)
                                                                      : not_running());
    };
    if (!run)
        return nothing_to_stop();
    auto processes = ORVANE_TRY_COMMAND(core::RunProcesses::pin(run->process));
    if (processes.empty())
        return nothing_to_stop();
    auto const last = state->server_exit_states.with([&](auto& states) {
        auto const found = states.find(id);
        return found == states.end() ? std::string() : found->second;
    });
    // A stop asked for here already goes its way.
    if (last == "stopping")
        return {};
    signal_run(processes, SIGTERM, id);
    emit_server_state(*state, events, id, "stopping");
    state->runtime.spawn_blocking([state, &events, id, run = *run, processes = std::move(processes)]() mutable {
        watch_stop(*state, events, id, run, std::move(processes));
    });
    return {};
}

} // namespace orvane::launcher
