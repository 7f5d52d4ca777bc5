#include "commands/system/system_commands.hpp"

#include <algorithm>

namespace orvane::launcher {

CommandResult<std::vector<db::ActivityEntry>> activity_recent(AppState& state, args::ActivityRecent const& args)
{
    auto const limit = std::min(args.limit.value_or(default_activity_limit), max_activity_limit);
    auto entries = state.db.recent_activity(limit);
    if (!entries)
        return core_rejection(std::move(entries).error());
    return std::move(*entries);
}

} // namespace orvane::launcher
