#include "commands/servers/server_commands.hpp"

#include "bridge/events.hpp"
#include "bridge/outcome_error.hpp"
#include "commands/servers/server_stop_elsewhere.hpp"
#include "state/thing_claims.hpp"
#include "state/accessors.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/process.hpp>
#include <orvane/minecraft/java_choice.hpp>
#include <orvane/minecraft/jvm_args.hpp>
#include <orvane/servers/eula.hpp>
#include <orvane/servers/server_launch.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

#include <array>
#include <csignal>
#include <future>
#include <optional>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t fallback_server_java_major = 21; // For versions whose name says nothing (snapshots).

// Refusals before anything starts: the folder, the jar, the EULA and the properties. The properties as read.
Result<core::PropertiesFile> check_startable(db::ServerRow const& row)
{
    fs::path const dir(row.dir);
    std::error_code error;
    if (!fs::is_directory(dir, error))
        return fail(core::CoreError::not_found(fmt::format("server folder {}", row.dir)));
    if (!fs::is_regular_file(dir / "server.jar", error))
        return fail(core::CoreError::not_found("the server jar is not installed; install it from the server page"));
    if (!servers::read_eula(dir))
        return fail(core::CoreError::invalid_input(fmt::format(
            "the Minecraft EULA has not been accepted. Read it at {} and accept it on the server page.",
            servers::eula_url)));
    auto properties = ORVANE_TRY(servers::read_server_properties(dir, row.name, row.port));
    auto const errors = core::error_issue_texts(servers::validate_server_properties(properties));
    if (!errors.empty())
        return fail(core::CoreError::invalid_input(
            fmt::format("server.properties has errors \u2014 {}", fmt::join(errors, "; "))));
    return properties;
}

Result<std::string> server_java(AppState& state, db::ServerRow const& row)
{
    auto const major = servers::java_major_for_server(row.mc_version).value_or(fallback_server_java_major);
    bool const own_java = row.java_path && !row.java_path->empty();
    auto java = minecraft::resolve_java({ row.java_path, current_settings(state).java_path,
        own_java ? std::vector<core::JavaRuntime> {} : java_runtimes(state), major });
    if (!java)
        return fail(core::CoreError::invalid_input(java.error().message));
    return std::move(*java);
}

// One reader per stream on the blocking pool; the future is ready when it has reached the end of its stream (or
// when the runtime dropped it unstarted).
std::future<void> start_output_pump(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                    std::shared_ptr<servers::ServerProcess> process, std::string_view stream,
                                    core::UniqueFd fd, fs::path console_log)
{
    std::promise<void> read;
    auto ended = read.get_future();
    state->runtime.spawn_blocking([state, &events, process = std::move(process), stream, fd = std::move(fd),
                                  console_log = std::move(console_log), read = std::move(read)]() mutable {
        servers::pump_server_output(
            *process, fd.get(), console_log,
            [&](std::string_view line) {
                events.emit(events::server_log,
                            ServerLogLine { process->server_id(), std::string(line), std::string(stream) });
            },
            [&] { emit_server_state(*state, events, process->server_id(), "running"); });
        read.set_value();
    });
    return ended;
}

// A signal has no exit code: it reads as the shell reports it, 128 plus its number.
std::int32_t exit_code_of(core::ExitStatus const& status)
{
    if (status.code)
        return *status.code;
    return 128 + status.signal.value_or(0);
}

void watch_server(AppState& state, EventEmitter& events, std::shared_ptr<servers::ServerProcess> process,
                  std::array<std::future<void>, 2> output_read, std::optional<HeldRun> run)
{
    auto const& id = process->server_id();
    auto const& timings = state.server_timings.exit_watch;
    auto const status = servers::watch_server_exit(*process, timings);
    // A wrapper that ran the server as its child may end first: the server runs on in its group, holding the run.
    if (status && run)
        run->wait_for_rest_of_group(timings.poll_interval, [&] {
            auto const requested = process->stop_requested_at();
            return requested && std::chrono::steady_clock::now() - *requested > timings.stop_grace;
        });
    // The server has ended (or can no longer be watched, when only the copy it inherited holds its claim).
    run.reset();
    if (!status) {
        // Nothing more can be learnt about the process: it stays listed until the launcher ends.
        ORVANE_LOG_WARN("orvane::server", "could not poll server", { { "server", id }, { "error", status.error().message() } });
        return;
    }
    // The last lines first, so the report of the end follows them.
    auto const drain_deadline = std::chrono::steady_clock::now() + state.server_timings.output_drain;
    for (auto& read : output_read)
        read.wait_until(drain_deadline);
    process->close_save_events();

    bool const stop_requested = process->stop_requested_at().has_value();
    state.running_servers.with([&](auto& table) { table.erase(id); });
    auto const code = exit_code_of(*status);
    // A server asked to end by SIGTERM (a stop from another process, the system's shutdown) saves and exits on it:
    // killed by it, or as a JVM reports it, 128 plus its number.
    bool const ended_on_request = code == 128 + SIGTERM;
    bool const stopped = stop_requested || code == 0 || ended_on_request;
    std::string const outcome = stopped ? "stopped" : "crashed";
    std::optional<std::string> detail;
    if (!stopped)
        detail = fmt::format("the server exited with code {}", code);
    state.server_exit_states.with([&](auto& states) { states.insert_or_assign(id, outcome); });
    // The row before the event, so a page that reloads the activity on hearing it finds the row.
    if (auto const row = state.db.get_server(id))
        state.db.log_activity(stopped ? "info" : "warning", "server", fmt::format("{} {}", row->name, outcome),
                              fmt::format("exit code {}", code));
    events.emit(events::server_state, ServerStateEvent { id, outcome, detail, code });
}

} // namespace

CommandResult<void> server_start(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                 args::ServerStart const& args)
{
    auto const operation = ORVANE_TRY_COMMAND(begin_server_operation(*state, args.id));
    auto const claimed_across_processes = claim_start(*state, core::ClaimedThing::Server, args.id);
    if (!claimed_across_processes)
        return tl::unexpected(claimed_across_processes.error());
    auto const gate = state->server_start_gate.acquire();
    if (running_server(*state, args.id))
        return {};
    auto const row = ORVANE_TRY_COMMAND(state->db.get_server(args.id));
    auto const properties = ORVANE_TRY_COMMAND(check_startable(row));
    auto const java = ORVANE_TRY_COMMAND(server_java(*state, row));
    // The stored JVM arguments reach the command line: none may make the JVM run other code than the server's.
    ORVANE_TRY_COMMAND(minecraft::filter_jvm_args(row.jvm_args));

    fs::path const dir(row.dir);
    auto claimed_run = claim_run(*state, core::ClaimedThing::Server, args.id);
    if (!claimed_run)
        return tl::unexpected(std::move(claimed_run).error());
    std::optional run = std::move(*claimed_run);
    // The server shares the run's claim: its folder stays claimed while it runs, whether or not this launcher still
    // does, and while this launcher watches it, whether or not the server keeps what it inherited.
    auto child = core::spawn_process({
        .program = java,
        .args = servers::server_java_arguments(row.memory_mb, row.jvm_args),
        .working_directory = dir,
        .stdin_mode = core::StdioMode::Pipe,
        .stdout_mode = core::StdioMode::Pipe,
        .stderr_mode = core::StdioMode::Pipe,
        .inherited_descriptors = { run->descriptor() },
    });
    if (!child)
        return core_rejection(core::CoreError::process(fmt::format("could not start {}: {}", java, child.error().text())));
    run->started(static_cast<std::uint32_t>(child->pid()));
    auto out = child->take_stdout();
    auto err = child->take_stderr();
    auto process = std::make_shared<servers::ServerProcess>(
        row.id, std::move(*child), core::property_value(properties, "level-name").value_or("world"));
    state->running_servers.with([&](auto& table) { table.insert_or_assign(row.id, process); });
    emit_server_state(*state, events, row.id, "starting");

    auto const console_log = dir / "logs" / "latest.log";
    auto output_read = std::array {
        start_output_pump(state, events, process, "stdout", std::move(out), console_log),
        start_output_pump(state, events, process, "stderr", std::move(err), console_log),
    };
    state->runtime.spawn_blocking(
        [state, &events, process, output_read = std::move(output_read), run = std::move(run)]() mutable {
            watch_server(*state, events, std::move(process), std::move(output_read), std::move(run));
        });
    state->db.log_activity("info", "server", fmt::format("started {} on port {}", row.name, row.port),
                           std::nullopt);
    return {};
}

CommandResult<void> server_stop(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                args::ServerStop const& args)
{
    auto const operation = ORVANE_TRY_COMMAND(begin_server_operation(*state, args.id));
    auto const process = running_server(*state, args.id);
    if (!process)
        return stop_server_elsewhere(state, events, args.id);
    if (!process->request_stop(std::chrono::steady_clock::now()))
        return {};
    emit_server_state(*state, events, args.id, "stopping");
    // A failed write leaves the stop request standing: the exit watcher ends the server after the grace period.
    ORVANE_TRY_COMMAND(process->ask_to_stop());
    return {};
}

} // namespace orvane::launcher
