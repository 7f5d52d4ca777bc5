// Everything a launch works out before it starts the game: the instance, its installed version document, the
// player, the Java executable, the settings of instance.json (or its row) and the command line. On the way it
// writes only an activity row for an offline player, the instance's missing sub-folders (logs among them), the
// version's natives folder and, for an asset index mapped to resources, the objects under resources/.
#pragma once

#include "bridge/dispatcher.hpp"
#include "state/app_state.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

struct PreparedLaunch {
    std::string instance_name;
    std::filesystem::path instance_dir;
    std::vector<std::string> command; // The Java executable, then its arguments.
    std::string preview; // command_preview of `command`.
    std::string access_token; // The player's session token, masked wherever the game prints it.
};

// Error records: the row's ("not_found", "database"); "instance_missing"; the token store's when the saved
// account cannot be read; "version_not_installed" (also for a document that still names a parent), "io",
// "version_corrupt" for the version document; resolve_java's refusals; build_launch_command's errors; "io" for a
// folder that cannot be made; lay_out_assets's errors. Call with the instance's claim held. Blocks on the file
// system and the database.
[[nodiscard]] CommandResult<PreparedLaunch> prepare_launch(AppState& state, std::string_view instance_id);

} // namespace orvane::launcher
