// The one way a server's server.properties changes, for its settings page and the assistant alike.
#pragma once

#include "bridge/records/servers.hpp"
#include "state/app_state.hpp"

#include <orvane/core/properties.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <string_view>
#include <vector>

namespace orvane::launcher {

struct PropertiesChange {
    PropertiesSaveResult result;
    core::PropertiesFile before; // The file as it was, read under the lock.
};

// Under the server's claim and operation lock: Refusal "delete_under_way" while a delete of it runs in any process;
// server_runs_elsewhere() while another process runs it (the run's own launcher may change the file for the next
// start); "port_in_use" when another server already uses a submitted port; values with
// an error issue leave the file as it was (`saved` false); once saved, the record's port follows the file and the
// activity tells of the change.
[[nodiscard]] minecraft::Outcome<PropertiesChange> change_server_properties(AppState& state,
                                                                            std::string_view server_id,
                                                                            std::vector<PropertyEntry> const& values);

} // namespace orvane::launcher
