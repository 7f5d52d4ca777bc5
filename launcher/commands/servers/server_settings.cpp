/*
 * Reads and changes a server's properties and its EULA answer. Both reading commands look up the
 * server's row by id and read from its folder, taking no claim. Saving properties is handed over
 * whole to change_server_properties, while the EULA answer is claimed, checked against runs
 * elsewhere, written and logged here.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "operations/server_properties_change.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/servers/eula.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

EulaStatus eula_status(bool accepted) { return { accepted, std::string(servers::eula_url) }; }

} // namespace

CommandResult<PropertiesView> server_properties(AppState& state, args::ServerProperties const& args)
{
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));
    auto file = ORVANE_TRY_COMMAND(servers::read_server_properties(row.dir, row.name, row.port));
    // Issues come back beside the entries instead of failing the call; server_start is what
    // refuses to start on errors among them.
    return PropertiesView { servers::listed_entries(file), servers::validate_server_properties(file) };
}

CommandResult<PropertiesSaveResult> server_properties_save(AppState& state, args::ServerPropertiesSave const& args)
{
    auto change = ORVANE_TRY_COMMAND(change_server_properties(state, args.id, args.values));
    return std::move(change.result);
}

CommandResult<EulaStatus> server_eula(AppState& state, args::ServerEula const& args)
{
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));
    return eula_status(servers::read_eula(row.dir));
}

CommandResult<EulaStatus> server_eula_accept(AppState& state, args::ServerEulaAccept const& args)
{
    // Held until the function returns, so the check for a run elsewhere and the write happen under
    // one claim.
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Server, args.id));
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));
    // The launcher that runs the server may answer for its next start; no other process writes under it.
    if (runs_elsewhere(state, core::ClaimedThing::Server, args.id))
        return core_rejection(server_runs_elsewhere());
    // A failed write returns here, before an answer that was not written is logged or reported.
    ORVANE_TRY_COMMAND(servers::write_eula(row.dir, args.accepted));
    state.db.log_activity(
        "info", "server",
        fmt::format("{} the Minecraft EULA for {}", args.accepted ? "accepted" : "declined", row.name), std::nullopt);
    return eula_status(args.accepted);
}

} // namespace orvane::launcher
