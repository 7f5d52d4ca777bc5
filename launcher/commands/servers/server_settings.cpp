#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "operations/server_properties_change.hpp"

#include <orvane/servers/eula.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

EulaStatus eula_status(bool accepted) { return { accepted, std::string(servers::eula_url) }; }

} // namespace

CommandResult<PropertiesView> server_properties(AppState& state, args::ServerProperties const& args)
{
    auto const row = state.db.get_server(args.id);
    if (!row)
        return core_rejection(row.error());
    auto file = servers::read_server_properties(row->dir, row->name, row->port);
    if (!file)
        return core_rejection(std::move(file).error());
    return PropertiesView { servers::listed_entries(*file), servers::validate_server_properties(*file) };
}

CommandResult<PropertiesSaveResult> server_properties_save(AppState& state, args::ServerPropertiesSave const& args)
{
    auto change = change_server_properties(state, args.id, args.values);
    if (!change)
        return tl::unexpected(command_error_from_outcome(std::move(change).error()));
    return std::move(change->result);
}

CommandResult<EulaStatus> server_eula(AppState& state, args::ServerEula const& args)
{
    auto const row = state.db.get_server(args.id);
    if (!row)
        return core_rejection(row.error());
    return eula_status(servers::read_eula(row->dir));
}

CommandResult<EulaStatus> server_eula_accept(AppState& state, args::ServerEulaAccept const& args)
{
    auto const row = state.db.get_server(args.id);
    if (!row)
        return core_rejection(row.error());
    if (auto written = servers::write_eula(row->dir, args.accepted); !written)
        return core_rejection(std::move(written).error());
    (void)state.db.log_activity(
        "info", "server",
        fmt::format("{} the Minecraft EULA for {}", args.accepted ? "accepted" : "declined", row->name), std::nullopt);
    return eula_status(args.accepted);
}

} // namespace orvane::launcher
