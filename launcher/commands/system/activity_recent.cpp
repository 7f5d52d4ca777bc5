/*
 * Answers the newest activity rows, clamping the requested count: none given becomes 50, and 5000
 * becomes 500.
 */
#include "commands/system/system_commands.hpp"

#include <algorithm>

namespace orvane::launcher {

CommandResult<std::vector<db::ActivityEntry>> activity_recent(AppState& state, args::ActivityRecent const& args)
{
    auto const limit = std::min(args.limit.value_or(default_activity_limit), max_activity_limit);
    return ORVANE_TRY_COMMAND(state.db.recent_activity(limit));
}

} // namespace orvane::launcher
