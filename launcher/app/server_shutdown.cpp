#include "app/server_shutdown.hpp"

#include "state/accessors.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <thread>
#include <vector>

namespace orvane::launcher {

void stop_servers_before_exit(AppState& state)
{
    auto const running = state.running_servers.copy();
    if (running.empty())
        return;
    ORVANE_LOG_INFO("orvane::server", fmt::format("stopping {} server(s) before exit", running.size()));
    for (auto const& [id, process] : running) {
        // Waited for, not tried: an install, backup or console line under way finishes first.
        auto const lock = server_operation_lock(state, id);
        auto const held = lock->acquire();
        core::warn_on_failure(process->write_console_line("stop", "stop"), "orvane::server",
                              "a server was not asked to stop before exit");
    }
    // The exit watchers take each server out of the table as it ends, and report it as usual.
    auto const deadline = std::chrono::steady_clock::now() + state.server_timings.exit_stop_limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (state.running_servers.copy().empty())
            return;
        std::this_thread::sleep_for(state.server_timings.exit_stop_poll);
    }
    for (auto const& [id, process] : running)
        core::warn_on_failure(process->kill_and_wait(), "orvane::server",
                              "a server that outlived the exit was not ended");
}

} // namespace orvane::launcher
