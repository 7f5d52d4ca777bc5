#include "commands/servers/server_commands.hpp"

#include "state/accessors.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/servers/eula.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::launcher {

namespace {

// The last submitted server-port, when it reads as a port; anything else is left to the validation.
std::optional<std::uint16_t> submitted_port(std::vector<PropertyEntry> const& values)
{
    auto const last = std::find_if(values.rbegin(), values.rend(), [](auto const& entry) {
        return core::trim_unicode_whitespace(entry.key) == "server-port";
    });
    if (last == values.rend())
        return std::nullopt;
    core::PropertiesFile file;
    servers::set_property(file, "server-port", last->value);
    return servers::property_u16(file, "server-port");
}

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
    auto const operation = begin_server_operation(state, args.id);
    if (!operation)
        return core_rejection(operation.error());
    auto row = state.db.get_server(args.id);
    if (!row)
        return core_rejection(row.error());
    if (auto const port = submitted_port(args.values)) {
        auto rows = state.db.list_servers();
        if (!rows)
            return core_rejection(std::move(rows).error());
        if (std::any_of(rows->begin(), rows->end(),
                        [&](auto const& other) { return other.id != row->id && other.port == *port; }))
            return tl::unexpected(
                command_error_msg("port_in_use", fmt::format("another server already uses port {}", *port)));
    }
    auto issues = servers::save_server_properties(row->dir, args.values);
    if (!issues)
        return core_rejection(std::move(issues).error());
    bool const blocked = std::any_of(issues->begin(), issues->end(),
                                     [](auto const& issue) { return issue.severity == core::IssueSeverity::Error; });
    if (blocked)
        return PropertiesSaveResult { false, args.values, std::move(*issues) };

    auto const saved = servers::read_server_properties(row->dir, row->name, row->port);
    if (!saved)
        return core_rejection(saved.error());
    if (auto const port = servers::property_u16(*saved, "server-port"); port && *port != row->port) {
        row->port = *port;
        (void)state.db.save_server(*row);
    }
    (void)state.db.log_activity("info", "server", fmt::format("updated server.properties for {}", row->name),
                                std::nullopt);
    return PropertiesSaveResult { true, servers::listed_entries(*saved), std::move(*issues) };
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
