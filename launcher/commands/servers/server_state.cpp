/*
 * Works out the state a server is shown in from the processes this launcher runs, the run claims
 * and the last state noted for its id. emit_server_state notes a state and then announces it;
 * server_status reads that note back when no process is listed here.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/events.hpp"

#include <orvane/servers/eula.hpp>

namespace orvane::launcher {

namespace fs = std::filesystem;

// Null means this launcher does not run the server. The shared pointer keeps the process object
// alive even if the exit watcher erases its table entry meanwhile.
std::shared_ptr<servers::ServerProcess> running_server(AppState& state, std::string_view server_id)
{
    return state.running_servers.with([&](auto& table) -> std::shared_ptr<servers::ServerProcess> {
        auto const found = table.find(server_id);
        return found == table.end() ? nullptr : found->second;
    });
}

void emit_server_state(AppState& state, EventEmitter& events, std::string_view server_id, std::string_view server_state,
                       std::optional<std::string> detail)
{
    // Noted before the event, so a listing made on hearing it finds the new state.
    state.server_exit_states.with([&](auto& states) { states.insert_or_assign(std::string(server_id), std::string(server_state)); });
    events.emit(events::server_state,
                ServerStateEvent { std::string(server_id), std::string(server_state), std::move(detail), std::nullopt });
}

Server server_status(AppState& state, db::ServerRow const& row, std::optional<core::RunClaimView> const& runs)
{
    auto const process = running_server(state, row.id);
    // The claim counts only when no process is listed here; without runs, as just after creation,
    // it is None.
    auto const claimed = !process && runs ? runs->state(core::ClaimedThing::Server, row.id) : core::RunClaimState::None;
    bool const running_elsewhere = claimed == core::RunClaimState::Running;
    auto const last_state = [&]() -> std::optional<std::string> {
        auto const states = state.server_exit_states.copy();
        auto const found = states.find(row.id);
        return found == states.end() ? std::nullopt : std::optional(found->second);
    };
    std::string status;
    if (process) {
        status = process->ready() ? "running" : "starting";
    } else if (running_elsewhere) {
        // Another process runs it: nothing here knows whether it is ready, only that a stop was asked for here.
        status = last_state() == "stopping" ? "stopping" : "running";
    } else {
        // After an unrequested exit with code 1 this reads "crashed" until another state is noted.
        status = last_state().value_or("stopped");
    }
    // With an error code, a folder that cannot be read counts as not installed instead of
    // throwing.
    std::error_code error;
    fs::path const dir(row.dir);
    return {
        .id = row.id,
        .name = row.name,
        .software = row.software,
        .mc_version = row.mc_version,
        .build = row.build,
        .port = row.port,
        .memory_mb = row.memory_mb,
        .installed = fs::is_regular_file(dir / "server.jar", error),
        .eula_accepted = servers::read_eula(dir),
        .state = std::move(status),
        .running = process != nullptr || running_elsewhere,
        .runs_elsewhere = running_elsewhere,
        .deleting = claimed == core::RunClaimState::Deleting,
    };
}

} // namespace orvane::launcher
