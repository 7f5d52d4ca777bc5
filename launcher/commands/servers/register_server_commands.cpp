/*
 * Connects the server commands to their bodies on the dispatcher. A body only forwards its
 * arguments and the shared state, so checks and refusals belong to the operations it calls. Each
 * registration also carries a pace, Quick or Waits, which has to be reconsidered when an operation
 * starts or stops doing slow work. Only start, stop and install receive the event emitter.
 */
#include "commands/servers/server_commands.hpp"

namespace orvane::launcher {

// Each lambda copies the shared pointer, so the state lives at least as long as the dispatcher
// keeps one of these bodies.
void register_server_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::ServersList>(
        BodyPace::Quick, [state](args::ServersList, CommandContext const&) { return servers_list(*state); });
    dispatcher.set_body<args::ServerCreate>(BodyPace::Quick,
        [state](args::ServerCreate args, CommandContext const&) { return server_create(*state, args); });
    dispatcher.set_body<args::ServerDelete>(BodyPace::Quick,
        [state](args::ServerDelete args, CommandContext const&) {
            // The seams come from the state, not from the caller's arguments, so whatever the
            // state was set up with is what the delete uses.
            return server_delete(*state, args, state->backup_move_seams);
        });
    dispatcher.set_body<args::ServerLogTail>(BodyPace::Quick,
        [state](args::ServerLogTail args, CommandContext const&) { return server_log_tail(*state, args); });
    dispatcher.set_body<args::ServerProperties>(BodyPace::Quick,
        [state](args::ServerProperties args, CommandContext const&) { return server_properties(*state, args); });
    dispatcher.set_body<args::ServerPropertiesSave>(
        BodyPace::Quick, [state](args::ServerPropertiesSave args, CommandContext const&) {
            return server_properties_save(*state, args);
        });
    dispatcher.set_body<args::ServerEula>(BodyPace::Quick,
        [state](args::ServerEula args, CommandContext const&) { return server_eula(*state, args); });
    dispatcher.set_body<args::ServerEulaAccept>(BodyPace::Quick,
        [state](args::ServerEulaAccept args, CommandContext const&) { return server_eula_accept(*state, args); });
    dispatcher.set_body<args::ServerPlayers>(BodyPace::Quick,
        [state](args::ServerPlayers args, CommandContext const&) { return server_players(*state, args); });
    dispatcher.set_body<args::ServerWhitelistAdd>(BodyPace::Waits,
        [state](args::ServerWhitelistAdd args, CommandContext const&) { return server_whitelist_add(*state, args); });
    dispatcher.set_body<args::ServerWhitelistRemove>(
        BodyPace::Waits, [state](args::ServerWhitelistRemove args, CommandContext const&) {
            return server_whitelist_remove(*state, args);
        });
    dispatcher.set_body<args::ServerOpAdd>(BodyPace::Waits,
        [state](args::ServerOpAdd args, CommandContext const&) { return server_op_add(*state, args); });
    dispatcher.set_body<args::ServerOpRemove>(BodyPace::Waits,
        [state](args::ServerOpRemove args, CommandContext const&) { return server_op_remove(*state, args); });
    dispatcher.set_body<args::ServerStart>(
        BodyPace::Waits, [state](args::ServerStart args, CommandContext const& context) {
            // Start and stop are handed the shared pointer itself, where the other operations get
            // a plain reference. That lets them keep the state alive past the end of the command;
            // passing `*state` would take this away.
            return server_start(state, context.events, args);
        });
    // A stop of a run elsewhere reads its record and the process table, and pins what it signals.
    dispatcher.set_body<args::ServerStop>(
        BodyPace::Waits, [state](args::ServerStop args, CommandContext const& context) {
            return server_stop(state, context.events, args);
        });
    dispatcher.set_body<args::ServerCommand>(BodyPace::Quick,
        [state](args::ServerCommand args, CommandContext const&) { return server_command(*state, args); });
    dispatcher.set_body<args::ServerBackup>(BodyPace::Waits,
        [state](args::ServerBackup args, CommandContext const&) { return server_backup(*state, args); });
    dispatcher.set_body<args::ServerInstall>(
        BodyPace::Waits, [state](args::ServerInstall args, CommandContext const& context) {
            return server_install(*state, context.events, args);
        });
    // The cancel gets only its arguments and the state, so it has to find the running install
    // through what server_install keeps there. It is registered as Quick, while the install it
    // ends is Waits.
    dispatcher.set_body<args::ServerInstallCancel>(
        BodyPace::Quick, [state](args::ServerInstallCancel args, CommandContext const&) {
            return server_install_cancel(*state, args);
        });
}

} // namespace orvane::launcher
