#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"
#include "state/thing_claims.hpp"

namespace orvane::launcher {

CommandResult<std::vector<minecraft::Instance>> instances_list(AppState& state)
{
    // One look at the table and at the locks for the whole list, so no instance shows a state the others were not
    // listed in. A game another process runs (one whose launcher has ended included) is seen by its run's lock.
    auto const running = state.running_games.copy();
    auto const elsewhere = look_at_runs(state);
    auto listed = ORVANE_TRY_COMMAND(minecraft::list_instance_summaries(instance_context(state), [&](std::string_view id) {
        return running.contains(id) || (elsewhere && elsewhere->running(core::ClaimedThing::Instance, id));
    }));
    for (auto& instance : listed)
        instance.runs_elsewhere = instance.running && !running.contains(instance.id);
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
