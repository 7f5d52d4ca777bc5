#include "commands/servers/server_commands.hpp"

namespace orvane::launcher {

void register_server_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::ServersList>([state](args::ServersList, CommandContext const&) { return servers_list(*state); });
    dispatcher.set_body<args::ServerCreate>(
        [state](args::ServerCreate args, CommandContext const&) { return server_create(*state, args); });
    dispatcher.set_body<args::ServerDelete>(
        [state](args::ServerDelete args, CommandContext const&) { return server_delete(*state, args); });
    dispatcher.set_body<args::ServerLogTail>(
        [state](args::ServerLogTail args, CommandContext const&) { return server_log_tail(*state, args); });
    dispatcher.set_body<args::ServerProperties>(
        [state](args::ServerProperties args, CommandContext const&) { return server_properties(*state, args); });
    dispatcher.set_body<args::ServerPropertiesSave>([state](args::ServerPropertiesSave args, CommandContext const&) {
        return server_properties_save(*state, args);
    });
    dispatcher.set_body<args::ServerEula>(
        [state](args::ServerEula args, CommandContext const&) { return server_eula(*state, args); });
    dispatcher.set_body<args::ServerEulaAccept>(
        [state](args::ServerEulaAccept args, CommandContext const&) { return server_eula_accept(*state, args); });
    dispatcher.set_body<args::ServerPlayers>(
        [state](args::ServerPlayers args, CommandContext const&) { return server_players(*state, args); });
    dispatcher.set_body<args::ServerWhitelistAdd>(
        [state](args::ServerWhitelistAdd args, CommandContext const&) { return server_whitelist_add(*state, args); });
    dispatcher.set_body<args::ServerWhitelistRemove>([state](args::ServerWhitelistRemove args, CommandContext const&) {
        return server_whitelist_remove(*state, args);
    });
    dispatcher.set_body<args::ServerOpAdd>(
        [state](args::ServerOpAdd args, CommandContext const&) { return server_op_add(*state, args); });
    dispatcher.set_body<args::ServerOpRemove>(
        [state](args::ServerOpRemove args, CommandContext const&) { return server_op_remove(*state, args); });
    dispatcher.set_body<args::ServerStart>([state](args::ServerStart args, CommandContext const& context) {
        return server_start(state, context.events, args);
    });
    dispatcher.set_body<args::ServerStop>([state](args::ServerStop args, CommandContext const& context) {
        return server_stop(*state, context.events, args);
    });
    dispatcher.set_body<args::ServerCommand>(
        [state](args::ServerCommand args, CommandContext const&) { return server_command(*state, args); });
    dispatcher.set_body<args::ServerBackup>(
        [state](args::ServerBackup args, CommandContext const&) { return server_backup(*state, args); });
    dispatcher.set_body<args::ServerInstall>([state](args::ServerInstall args, CommandContext const& context) {
        return server_install(*state, context.events, args);
    });
    dispatcher.set_body<args::ServerInstallCancel>([state](args::ServerInstallCancel args, CommandContext const&) {
        return server_install_cancel(*state, args);
    });
}

} // namespace orvane::launcher
