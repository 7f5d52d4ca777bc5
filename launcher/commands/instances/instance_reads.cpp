#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"

namespace orvane::launcher {

CommandResult<std::vector<minecraft::Instance>> instances_list(AppState& state)
{
    // One look at the table for the whole list, so no instance shows a state the others were not listed in.
    auto const running = state.running_games.copy();
    auto instances = minecraft::list_instance_summaries(instance_context(state),
                                                        [&running](std::string_view id) { return running.contains(id); });
    if (!instances)
        return core_rejection(std::move(instances).error());
    return std::move(*instances);
}

CommandResult<minecraft::InstanceConfig> instance_config(AppState& state, args::InstanceConfig const& args)
{
    auto config = minecraft::instance_configuration(instance_context(state), args.id);
    if (!config)
        return core_rejection(std::move(config).error());
    return std::move(*config);
}

CommandResult<std::string> instance_log_tail(AppState& state, args::InstanceLogTail const& args)
{
    auto tail = minecraft::read_instance_log_tail(instance_context(state), args.id, args.lines);
    if (!tail)
        return core_rejection(std::move(tail).error());
    return std::move(*tail);
}

} // namespace orvane::launcher
