/*
 * Ties each account command's argument type to the function that answers it. The commands that may
 * go to the network are registered as Waits, while the two that work on the session in memory and
 * the token store are Quick.
 */
#include "commands/accounts/account_commands.hpp"

namespace orvane::launcher {

void register_account_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::AuthBegin>(BodyPace::Waits, [state](args::AuthBegin, CommandContext const&) {
        return auth_begin(*state);
    });
    dispatcher.set_body<args::AuthComplete>(BodyPace::Waits, [state](args::AuthComplete args, CommandContext const&) {
        return auth_complete(*state, args);
    });
    dispatcher.set_body<args::AuthStatus>(BodyPace::Quick, [state](args::AuthStatus, CommandContext const&) {
        // auth_status cannot fail and returns a bare optional, so it is wrapped to give the body a
        // command result like the others.
        return CommandResult<std::optional<AccountView>>(auth_status(*state));
    });
    dispatcher.set_body<args::AuthResume>(BodyPace::Waits, [state](args::AuthResume, CommandContext const&) {
        return auth_resume(*state);
    });
    dispatcher.set_body<args::AuthSignOut>(BodyPace::Quick, [state](args::AuthSignOut, CommandContext const&) {
        return auth_sign_out(*state);
    });
}

} // namespace orvane::launcher
