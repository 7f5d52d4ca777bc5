#include "commands/instances/instance_commands.hpp"

#include "bridge/events.hpp"
#include "commands/instances/game_exit_watcher.hpp"
#include "commands/instances/launch_preparation.hpp"
#include "commands/instances/running_game_entry.hpp"
#include "bridge/outcome_error.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/process.hpp>
#include <orvane/minecraft/game_output.hpp>

#include <fmt/format.h>

#include <array>
#include <future>
#include <optional>
#include <string_view>
#include <utility>

namespace orvane::launcher {

namespace {

// The game runs in its instance folder with the launcher's environment; it reads nothing from us, and both of
// its output streams come back through pipes. It shares the run's claim, so its instance stays claimed while it
// runs, whether or not this launcher still does.
core::ProcessSpec game_process_spec(PreparedLaunch const& launch, HeldRun const& run)
{
    return {
        .program = launch.command.front(),
        .args = { launch.command.begin() + 1, launch.command.end() },
        .working_directory = launch.instance_dir,
        .stdin_mode = core::StdioMode::Null,
        .stdout_mode = core::StdioMode::Pipe,
        .stderr_mode = core::StdioMode::Pipe,
        .inherited_descriptors = { run.descriptor() },
    };
}

// One pump per stream on the blocking pool; it ends when the game (and whatever inherited the stream) closes it.
// The future is ready then, or when the runtime drops the pump unstarted.
std::future<void> start_output_pump(AppState& state, EventEmitter& events, std::string instance_id,
                                    std::string_view stream, core::UniqueFd fd,
                                    std::shared_ptr<minecraft::GameOutputLog> log, std::string access_token)
{
    std::promise<void> read;
    auto ended = read.get_future();
    state.runtime.spawn_blocking([&events, instance_id = std::move(instance_id), stream, fd = std::move(fd),
                                  log = std::move(log), access_token = std::move(access_token),
                                  read = std::move(read)]() mutable {
        minecraft::pump_game_output(fd.get(), *log, access_token, [&](std::string_view line) {
            events.emit(events::game_log, GameLogLine { instance_id, std::string(line), std::string(stream) });
        });
        read.set_value();
    });
    return ended;
}

} // namespace

CommandResult<GameProcess> instance_launch(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                           args::InstanceLaunch const& args)
{
    // The running entry comes first, so a second launch of the instance always hears "already_running" (had the
    // claim come first, it could hear "instance_busy" instead). The claims then keep a deletion or an update here,
    // and a deletion in any other process, from running under the start; a deletion here that finds the entry
    // refuses, since the game counts as running. From just before the game starts until it has ended, the run's
    // claim makes a second launch and a deletion in any process refuse so too.
    auto entry = RunningGameEntry::reserve(state, args.id);
    if (!entry)
        return tl::unexpected(already_running(*state, core::ClaimedThing::Instance, args.id));
    auto const claim = state->instance_claims.try_claim(args.id);
    if (!claim)
        return tl::unexpected(command_error_from_outcome(minecraft::instance_busy()));
    auto const claimed_across_processes = claim_start(*state, core::ClaimedThing::Instance, args.id);
    if (!claimed_across_processes)
        return tl::unexpected(claimed_across_processes.error());

    auto prepared = prepare_launch(*state, args.id);
    if (!prepared)
        return tl::unexpected(std::move(prepared).error());
    // The run's claim before anything of the run is written: a second launch from another process stops here, before
    // it could empty the running game's output log.
    auto claimed_run = claim_run(*state, core::ClaimedThing::Instance, args.id);
    if (!claimed_run)
        return tl::unexpected(std::move(claimed_run).error());
    std::optional run = std::move(*claimed_run);
    auto log
        = ORVANE_TRY_COMMAND(minecraft::GameOutputLog::create(prepared->instance_dir / "logs" / "launcher-output.log"));
    auto process = ORVANE_TRY_COMMAND(core::spawn_process(game_process_spec(*prepared, *run)));
    auto const pid = static_cast<std::uint32_t>(process.pid());
    run->started(pid);

    auto const started = state->clock();
    entry->set_running(pid, started);
    auto output_read = std::array {
        start_output_pump(*state, events, args.id, "stdout", process.take_stdout(), log, prepared->access_token),
        start_output_pump(*state, events, args.id, "stderr", process.take_stderr(), log, prepared->access_token),
    };
    LaunchedGame game { args.id, std::move(process), started, std::move(entry), std::move(output_read), std::move(run) };
    state->runtime.spawn_blocking([state, &events, game = std::move(game)]() mutable {
        watch_game_process(*state, events, std::move(game));
    });
    return GameProcess { pid, std::move(prepared->preview) };
}

} // namespace orvane::launcher
