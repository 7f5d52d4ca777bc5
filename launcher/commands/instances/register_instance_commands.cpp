/*
 * Binds each instance command's argument type to a body that forwards to the matching function.
 * Every lambda captures its own copy of the shared pointer, so the state lives as long as the
 * dispatcher keeps a body. The pace given with each body separates the three plain reads, marked
 * Quick, from the commands that may wait on the network, a claim holder's disk work or a blocking
 * job.
 */
#include "commands/instances/instance_commands.hpp"

namespace orvane::launcher {

void register_instance_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::InstancesList>(BodyPace::Quick,
        [state](args::InstancesList, CommandContext const&) { return instances_list(*state); });
    // The arguments are moved on because instance_create takes them by value and moves the strings
    // into the new record.
    dispatcher.set_body<args::InstanceCreate>(
        BodyPace::Waits, [state](args::InstanceCreate args, CommandContext const&) {
            return instance_create(*state, std::move(args));
        });
    // It syncs instance.json to disk under the lock every instance.json writer takes for as long as its own sync.
    dispatcher.set_body<args::InstanceUpdate>(
        BodyPace::Waits, [state](args::InstanceUpdate args, CommandContext const&) {
            return instance_update(*state, std::move(args));
        });
    // Passes the seams kept in the state; without them instance_delete would fall back to its
    // empty default.
    dispatcher.set_body<args::InstanceDelete>(BodyPace::Waits,
        [state](args::InstanceDelete args, CommandContext const&) {
            return instance_delete(*state, args, state->backup_move_seams);
        });
    dispatcher.set_body<args::InstanceDuplicate>(BodyPace::Waits,
        [state](args::InstanceDuplicate args, CommandContext const&) { return instance_duplicate(*state, args); });
    dispatcher.set_body<args::InstanceConfig>(BodyPace::Quick,
        [state](args::InstanceConfig args, CommandContext const&) { return instance_config(*state, args); });
    dispatcher.set_body<args::InstanceLogTail>(BodyPace::Quick,
        [state](args::InstanceLogTail args, CommandContext const&) { return instance_log_tail(*state, args); });
    // Hands over the shared pointer itself, not a reference to the state as the others do: the
    // exit watcher keeps a copy after the command has answered. The output pumps and the watcher
    // also keep a reference to context.events, so the emitter has to outlive the game.
    dispatcher.set_body<args::InstanceLaunch>(
        BodyPace::Waits, [state](args::InstanceLaunch args, CommandContext const& context) {
            return instance_launch(state, context.events, args);
        });
    dispatcher.set_body<args::LoaderVersions>(BodyPace::Waits,
        [state](args::LoaderVersions args, CommandContext const&) { return loader_versions(*state, args); });
    dispatcher.set_body<args::InstanceExport>(BodyPace::Waits,
        [state](args::InstanceExport args, CommandContext const&) { return instance_export(*state, args); });
    dispatcher.set_body<args::InstanceArchiveInspect>(
        BodyPace::Waits, [state](args::InstanceArchiveInspect args, CommandContext const&) {
            return instance_archive_inspect(*state, args);
        });
    dispatcher.set_body<args::InstanceImport>(BodyPace::Waits,
        [state](args::InstanceImport args, CommandContext const&) { return instance_import(*state, args); });
}

} // namespace orvane::launcher
