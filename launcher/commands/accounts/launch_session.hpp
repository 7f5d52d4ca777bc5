// The game session a launch plays with: the one in memory while it is valid, else a new one made from the first
// saved account's refresh token.
#pragma once

#include "state/app_state.hpp"

#include <orvane/auth/account_session.hpp>
#include <orvane/core/result.hpp>

namespace orvane::launcher {

// A session still valid (its expiry read as RFC 3339 and later than now) is handed out without a request.
// Otherwise the first saved account (in list order) is renewed: the refresh grant, the token chain, its tokens
// saved again (keeping the old refresh token when the answer brings none; a failed save only logs), and the new
// session stored. One renewal runs at a time; a caller that waited for another's gets that one's session. Auth
// when no usable saved sign-in exists (no account, no refresh token, a refused or unreachable service); the token
// store's own errors as they are. A failure changes nothing. Blocks on the network; any thread.
[[nodiscard]] Result<auth::AccountSession> refresh_launch_session(AppState& state);

// True when `session` expires later than now. Pure but for the clock; any thread.
[[nodiscard]] bool is_session_valid(auth::AccountSession const& session);

} // namespace orvane::launcher
