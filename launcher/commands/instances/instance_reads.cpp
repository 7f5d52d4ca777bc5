#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"
#include "state/thing_claims.hpp"

#include <functional>
#include <set>
#include <string>

namespace orvane::launcher {

CommandResult<std::vector<minecraft::Instance>> instances_list(AppState& state)
{
    // One copy of the table for the whole list. A game another process runs (one whose launcher has ended included)
    // is seen by its run's lock or its recorded process, asked of each instance; one being deleted is no run.
    auto const running = state.running_games.copy();
    auto const elsewhere = look_at_runs(state);
    std::set<std::string, std::less<>> deleting;
    auto listed = ORVANE_TRY_COMMAND(minecraft::list_instance_summaries(instance_context(state), [&](std::string_view id) {
        if (running.contains(id))
            return true;
        auto const claimed = elsewhere ? elsewhere->state(core::ClaimedThing::Instance, id) : core::RunClaimState::None;
        if (claimed == core::RunClaimState::Deleting)
            deleting.emplace(id);
        return claimed == core::RunClaimState::Running;
    }));
    for (auto& instance : listed) {
        instance.deleting = deleting.contains(instance.id);
        instance.runs_elsewhere = instance.running && !running.contains(instance.id);
    }
    return listed;
}

CommandResult<minecraft::InstanceConfig> instance_config(AppState& state, args::InstanceConfig const& args)
{
    return ORVANE_TRY_COMMAND(minecraft::instance_configuration(instance_context(state), args.id));
}

CommandResult<std::string> instance_log_tail(AppState& state, args::InstanceLogTail const& args)
{
    return ORVANE_TRY_COMMAND(minecraft::read_instance_log_tail(instance_context(state), args.id, args.lines));
}

} // namespace orvane::launcher
