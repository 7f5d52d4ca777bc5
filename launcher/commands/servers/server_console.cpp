/*
 * Writes one line to the console of a server running here, under its operation lock. The line is
 * checked before the process is looked up, so a bad line is reported as such even for a stopped
 * server.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"
#include "state/runs_elsewhere.hpp"

namespace orvane::launcher {

minecraft::Outcome<void> send_server_command(AppState& state, std::string_view server_id, std::string_view line)
{
    auto const operation = begin_server_operation(state, server_id);
    if (!operation)
        return tl::unexpected(operation.error());
    auto const text = ORVANE_TRY(servers::validate_console_command(line));
    auto const process = running_server(state, server_id);
    if (!process && runs_elsewhere(state, core::ClaimedThing::Server, server_id))
        return minecraft::refuse(server_runs_elsewhere());
    // Reached only when no other process runs it either, so the two refusals stay distinct.
    if (!process)
        return fail(core::CoreError::not_found("that server is not running"));
    ORVANE_TRY(process->write_console_line(text));
    return {};
}

CommandResult<void> server_command(AppState& state, args::ServerCommand const& args)
{
    ORVANE_TRY_COMMAND(send_server_command(state, args.id, args.line));
    return {};
}

} // namespace orvane::launcher
