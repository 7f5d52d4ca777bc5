/*
 * Caps the requested row count before asking the database: no limit gives 50, 500 gives 200, and 0
 * passes through unchanged.
 */
#include "commands/versions/version_commands.hpp"

#include <algorithm>

namespace orvane::launcher {

CommandResult<std::vector<db::DownloadTask>> download_tasks(AppState& state, args::DownloadTasks const& args)
{
    auto const limit = std::min(args.limit.value_or(default_download_task_limit), max_download_task_limit);
    return ORVANE_TRY_COMMAND(state.db.recent_download_tasks(limit));
}

} // namespace orvane::launcher
