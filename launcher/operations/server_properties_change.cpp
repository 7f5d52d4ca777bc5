#include "operations/server_properties_change.hpp"

#include "state/accessors.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/utf8.hpp>
#include <orvane/core/warn_on_failure.hpp>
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

} // namespace

minecraft::Outcome<PropertiesChange> change_server_properties(AppState& state, std::string_view server_id,
                                                              std::vector<PropertyEntry> const& values)
{
    auto const claim = claim_change(state, core::ClaimedThing::Server, server_id);
    if (!claim)
        return tl::unexpected(claim.error());
    auto const operation = begin_server_operation(state, server_id);
    if (!operation)
        return tl::unexpected(operation.error());
    // The launcher that runs the server may change the file for its next start; no other process writes under it.
    if (runs_elsewhere(state, core::ClaimedThing::Server, server_id))
        return minecraft::refuse(server_runs_elsewhere());
    auto row = ORVANE_TRY(state.db.get_server(server_id));
    if (auto const port = submitted_port(values)) {
        auto const rows = ORVANE_TRY(state.db.list_servers());
        if (std::any_of(rows.begin(), rows.end(),
                        [&](auto const& other) { return other.id != row.id && other.port == *port; }))
            return minecraft::refuse({ "port_in_use", fmt::format("another server already uses port {}", *port) });
    }
    auto before = ORVANE_TRY(servers::read_server_properties(row.dir, row.name, row.port));
    auto issues = ORVANE_TRY(servers::save_server_properties(row.dir, values));
    bool const blocked = std::any_of(issues.begin(), issues.end(),
                                     [](auto const& issue) { return issue.severity == core::IssueSeverity::Error; });
    if (blocked)
        return PropertiesChange { { false, values, std::move(issues) }, std::move(before) };

    auto const saved = ORVANE_TRY(servers::read_server_properties(row.dir, row.name, row.port));
    if (auto const port = servers::property_u16(saved, "server-port"); port && *port != row.port) {
        row.port = *port;
        // The file is saved and the change stands: a row left on the old port is logged, not a failed save.
        core::warn_on_failure(state.db.save_server(row), "orvane::server", "the server's new port was not recorded");
    }
    state.db.log_activity("info", "server", fmt::format("updated server.properties for {}", row.name),
                          std::nullopt);
    return PropertiesChange { { true, servers::listed_entries(saved), std::move(issues) }, std::move(before) };
}

} // namespace orvane::launcher
