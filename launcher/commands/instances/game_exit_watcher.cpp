#include "commands/instances/game_exit_watcher.hpp"

#include "bridge/events.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace orvane::launcher {

namespace {

// Nothing asks a game to end from here: the wait only wakes to look for what joined its group.
constexpr std::chrono::seconds rest_of_group_poll { 1 };

std::optional<std::int32_t> exit_code_of(Result<core::ExitStatus> const& status, std::string const& instance_id)
{
    if (!status) {
        ORVANE_LOG_WARN("launch", "waiting for the game failed",
                        { { "instance", instance_id }, { "error", status.error().message() } });
        return std::nullopt;
    }
    return status->code;
}

std::string code_text(std::optional<std::int32_t> code)
{
    return code ? fmt::format("Some({})", *code) : std::string("None");
}

} // namespace

void watch_game_process(AppState& state, EventEmitter& events, LaunchedGame game)
{
    auto const code = exit_code_of(game.process.wait(), game.instance_id);
    // A wrapper that ran the game as its child may end first: the game plays on in its group, holding the run.
    if (game.run)
        game.run->wait_for_rest_of_group(rest_of_group_poll, [] { return false; });
    game.run.reset();
    auto const elapsed = std::chrono::duration_cast<std::chrono::seconds>(state.clock() - game.started);
    auto const drain_deadline = std::chrono::steady_clock::now() + output_drain_limit;
    for (auto& read : game.output_read)
        read.wait_until(drain_deadline);
    auto const seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed.count(), 0));
    bool const success = code == 0;
    game.entry.reset();

    // The records are courtesies: the game has ended whether or not they are written.
    if (success)
        core::warn_on_failure(state.db.mark_instance_played(game.instance_id, core::now_rfc3339(),
                                                            static_cast<std::int64_t>(seconds)),
                              "orvane::launch", "the play time was not recorded");
    state.db.log_activity(success ? "info" : "warn", "launch",
                          fmt::format("game exited ({}s, code {})", seconds, code_text(code)), std::nullopt);
    events.emit(events::game_exited, GameExited { game.instance_id, code, success, seconds });
}

} // namespace orvane::launcher
