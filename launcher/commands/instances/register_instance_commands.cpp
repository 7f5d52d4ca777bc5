#include "commands/instances/instance_commands.hpp"

namespace orvane::launcher {

void register_instance_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::InstancesList>(
        [state](args::InstancesList, CommandContext const&) { return instances_list(*state); });
    dispatcher.set_body<args::InstanceCreate>([state](args::InstanceCreate args, CommandContext const&) {
        return instance_create(*state, std::move(args));
    });
    dispatcher.set_body<args::InstanceUpdate>([state](args::InstanceUpdate args, CommandContext const&) {
        return instance_update(*state, std::move(args));
    });
    dispatcher.set_body<args::InstanceDelete>(
        [state](args::InstanceDelete args, CommandContext const&) { return instance_delete(*state, args); });
    dispatcher.set_body<args::InstanceDuplicate>(
        [state](args::InstanceDuplicate args, CommandContext const&) { return instance_duplicate(*state, args); });
    dispatcher.set_body<args::InstanceConfig>(
        [state](args::InstanceConfig args, CommandContext const&) { return instance_config(*state, args); });
    dispatcher.set_body<args::InstanceLogTail>(
        [state](args::InstanceLogTail args, CommandContext const&) { return instance_log_tail(*state, args); });
    dispatcher.set_body<args::InstanceLaunch>([state](args::InstanceLaunch args, CommandContext const& context) {
        return instance_launch(state, context.events, args);
    });
    dispatcher.set_body<args::LoaderVersions>(
        [state](args::LoaderVersions args, CommandContext const&) { return loader_versions(*state, args); });
    dispatcher.set_body<args::InstanceExport>(
        [state](args::InstanceExport args, CommandContext const&) { return instance_export(*state, args); });
    dispatcher.set_body<args::InstanceArchiveInspect>([state](args::InstanceArchiveInspect args, CommandContext const&) {
        return instance_archive_inspect(*state, args);
    });
    dispatcher.set_body<args::InstanceImport>(
        [state](args::InstanceImport args, CommandContext const&) { return instance_import(*state, args); });
}

} // namespace orvane::launcher
