/*
 * Tells which account the launcher knows, restores its session and forgets it. A lookup prefers
 * the session in memory and only then walks the token store; restoring leaves the work to
 * refresh_launch_session; forgetting empties the memory first and the store after it.
 */
#include "commands/accounts/account_commands.hpp"

#include "commands/accounts/launch_session.hpp"
#include "state/accessors.hpp"

#include <orvane/core/log.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

AccountView session_view(AppState const& state, auth::AccountSession const& session)
{
    // The closing true marks a view made from a session in memory; auth_status passes false for
    // one made from a saved record.
    return { session.uuid, session.name, session.xuid, state.token_store->is_persistent(), true };
}

} // namespace

std::optional<AccountView> auth_status(AppState& state)
{
    if (auto const session = saved_tokens(state))
        return session_view(state, *session);
    auto const accounts = state.token_store->list_accounts();
    if (!accounts)
        return std::nullopt;
    for (auto const& id : *accounts) {
        auto record = state.token_store->load_tokens(id);
        if (!record) {
            ORVANE_LOG_WARN("orvane::auth", fmt::format("a saved account could not be read and is ignored: {}",
                                                        record.error().message()));
            continue;
        }
        // A record can load without error and still be empty; such an account is passed over
        // without a log line.
        if (*record)
            return AccountView { (*record)->mc_uuid, (*record)->mc_name, std::nullopt,
                                 state.token_store->is_persistent(), false };
    }
    return std::nullopt;
}

CommandResult<AccountView> auth_resume(AppState& state)
{
    auto session = ORVANE_TRY_COMMAND(refresh_launch_session(state));
    state.db.log_activity("info", "auth", fmt::format("restored the session for {}", session.name),
                          std::nullopt);
    return session_view(state, session);
}

CommandResult<void> auth_sign_out(AppState& state)
{
    // Comes before the store calls because each of them can return early.
    state.signed_in.replace(std::nullopt);
    auto const accounts = ORVANE_TRY_COMMAND(state.token_store->list_accounts());
    for (auto const& id : accounts) {
        ORVANE_TRY_COMMAND(state.token_store->delete_tokens(id));
    }
    return {};
}

} // namespace orvane::launcher
