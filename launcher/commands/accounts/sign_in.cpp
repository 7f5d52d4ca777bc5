/*
 * Signs a player in with a device code, in two separate commands. auth_begin asks for the code and
 * keeps nothing, so auth_complete gets the code, interval and lifetime back as arguments. It then
 * polls for a token, trades it for a game session, saves the account if it can and publishes the
 * session last.
 */
#include "commands/accounts/account_commands.hpp"

#include <orvane/auth/device_code.hpp>
#include <orvane/auth/xbox_chain.hpp>
#include <orvane/core/log.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

// Saves the account for the next start when the answer brought a refresh token; false when nothing was saved.
bool save_account(AppState& state, auth::MsToken const& token, auth::AccountSession const& session)
{
    // A record without a refresh token would be of no use: first_saved_account refuses it when a
    // session has to be renewed.
    if (!token.refresh_token || token.refresh_token->empty())
        return false;
    auto saved = state.token_store->save_tokens(
        { session.uuid, *token.refresh_token, session.access_token, session.uuid, session.name });
    if (!saved) {
        ORVANE_LOG_WARN("orvane::auth",
                        fmt::format("the account could not be saved for the next start: {}", saved.error().message()));
        return false;
    }
    return true;
}

} // namespace

CommandResult<DeviceCodeView> auth_begin(AppState& state)
{
    return ORVANE_TRY_COMMAND(auth::request_device_code(state.http_client, state.endpoints, state.exit.get_token()));
}

CommandResult<AccountView> auth_complete(AppState& state, args::AuthComplete const& args)
{
    // One token for both network steps, so leaving the launcher ends the polling as well as the
    // chain after it.
    auto const stop = state.exit.get_token();
    auto token = ORVANE_TRY_COMMAND(auth::poll_device_token(state.http_client, state.endpoints, args.device_code,
                                                            args.interval, args.expires_in, state.sign_in_clock, stop));
    auto session
        = ORVANE_TRY_COMMAND(auth::sign_in_with_xbox(state.http_client, state.endpoints, token.access_token, stop));
    auto const saved = save_account(state, token, session);
    // The activity page is a courtesy: the sign-in stands whether or not it is written.
    state.db.log_activity("info", "auth", fmt::format("signed in as {}", session.name),
                          saved ? std::optional<std::string_view>("session saved") : std::nullopt);
    // Built before the next line moves the session away. The account counts as kept only when the
    // save succeeded and the store is persistent; either one alone gives false.
    AccountView view { session.uuid, session.name, session.xuid, saved && state.token_store->is_persistent(), true };
    state.signed_in.replace(std::move(session));
    return view;
}

} // namespace orvane::launcher
