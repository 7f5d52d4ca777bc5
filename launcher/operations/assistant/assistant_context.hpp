// The facts about an instance or a server that a turn puts in front of the model, read from the database and the
// folders. Problems on disk only leave a fact out; a missing row is the database's error.
#pragma once

#include "state/app_state.hpp"

#include <orvane/ai/system_prompt.hpp>
#include <orvane/core/result.hpp>

#include <string_view>

namespace orvane::launcher {

// The row's version, loader, memory and Java, and the ".jar"/".jar.disabled" names in its mods folder (sorted; none
// when the folder cannot be listed). NotFound "instance {id}". Blocks on the database and the file system.
[[nodiscard]] Result<ai::InstanceContext> list_mods_for_assistant(AppState& state, std::string_view instance_id);

// The row's facts, the server's last known state ("stopped" when none is known) and whether its eula.txt accepts.
// NotFound "server {id}". Blocks on the database and the file system.
[[nodiscard]] Result<ai::ServerContext> describe_server_for_assistant(AppState& state, std::string_view server_id);

} // namespace orvane::launcher
