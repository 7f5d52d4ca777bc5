/*
 * Hands out a valid game session, renewing it only when the one in memory will not do.
 * refresh_launch_session looks in memory without a lock, looks again under session_refresh, and
 * then lets renew turn the saved refresh token into an access token and that into a session. The
 * new tokens are saved before the session is published in signed_in, where later callers find it.
 */
#include "commands/accounts/launch_session.hpp"

#include "state/accessors.hpp"

#include <orvane/auth/oauth.hpp>
#include <orvane/auth/xbox_chain.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

using core::CoreError;

// Treats an expired session as none, unlike auth_status, which still shows it.
std::optional<auth::AccountSession> valid_session(AppState const& state)
{
    auto session = saved_tokens(state);
    if (session && is_session_valid(*session))
        return session;
    return std::nullopt;
}

Result<auth::StoredTokens> first_saved_account(auth::TokenVault& store)
{
    auto const accounts = ORVANE_TRY(store.list_accounts());
    if (accounts.empty())
        return fail(CoreError::auth("no saved account on this machine; sign in with Microsoft"));
    // Two things can go wrong here: a failed read passes its own error on, while a read that finds
    // nothing gives an empty record, refused on the next line.
    auto record = ORVANE_TRY(store.load_tokens(accounts.front()));
    if (!record)
        return fail(CoreError::auth(fmt::format("the saved account {} is missing; sign in again", accounts.front())));
    if (record->ms_refresh_token.empty())
        return fail(CoreError::auth("the saved account has no refresh token; sign in again"));
    return std::move(*record);
}

Result<auth::AccountSession> renew(AppState& state)
{
    auto const saved = ORVANE_TRY(first_saved_account(*state.token_store));
    auto token = ORVANE_TRY(auth::refresh_microsoft_token(state.http_client, state.endpoints, saved.ms_refresh_token,
                                                          state.exit.get_token()));
    auto session = ORVANE_TRY(auth::sign_in_with_xbox(state.http_client, state.endpoints, token.access_token,
                                                      state.exit.get_token()));
    // The identity platform may keep the refresh token it has; the one just spent then stays the saved one.
    auto refresh_token = token.refresh_token && !token.refresh_token->empty() ? std::move(*token.refresh_token)
                                                                              : saved.ms_refresh_token;
    // A failed save does not end the renewal: the session just obtained is good for this run, and
    // only the saved copy stays behind.
    if (auto saved_again = state.token_store->save_tokens(
            { session.uuid, std::move(refresh_token), session.access_token, session.uuid, session.name });
        !saved_again)
        ORVANE_LOG_WARN("orvane::auth",
                        fmt::format("the refreshed session could not be saved: {}", saved_again.error().message()));
    // The last step, so any failure above leaves the former session in place. The session is
    // passed as a copy because it is also returned.
    state.signed_in.replace(session);
    return session;
}

} // namespace

bool is_session_valid(auth::AccountSession const& session)
{
    // An expiry that cannot be parsed counts as expired, which leads to a renewal instead of a
    // launch with a doubtful session. An expiry equal to now is over as well.
    auto const expires = core::parse_rfc3339(session.expires_at);
    return expires && *expires > std::chrono::system_clock::now();
}

Result<auth::AccountSession> refresh_launch_session(AppState& state)
{
    // Checked before the lock so that callers with a valid session do not wait behind a renewal in
    // progress.
    if (auto session = valid_session(state))
        return std::move(*session);
    // Held through the whole renewal, network requests included, so that waiting callers do not
    // spend the same refresh token again.
    std::lock_guard const refreshing(state.session_refresh);
    if (auto session = valid_session(state)) // Another caller renewed it while this one waited.
        return std::move(*session);
    return renew(state);
}

} // namespace orvane::launcher
