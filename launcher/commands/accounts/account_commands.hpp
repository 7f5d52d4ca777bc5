// The sign-in commands: a device-code sign-in in two steps, the account the launcher knows, restoring its
// session and forgetting it. No argument or answer of these commands is logged: they carry device codes.
#pragma once

#include "bridge/args/auth.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/accounts.hpp"
#include "state/app_state.hpp"

#include <memory>
#include <optional>

namespace orvane::launcher {

// Registers auth_begin, auth_complete, auth_status, auth_resume and auth_sign_out. The bodies keep `state` alive.
// Call while building the application, before the first dispatch.
void register_account_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state);

// A device code for the player to enter; nothing is kept. "auth" failures. Blocks on the network.
[[nodiscard]] CommandResult<DeviceCodeView> auth_begin(AppState& state);

// Polls until the player approved, runs the token chain, saves the tokens when a refresh token came (a failed
// save only logs), writes "signed in as {name}" to the activity log and makes the session the signed-in one.
// "auth" failures. Blocks for as long as it polls (at most 30 minutes, ended early on the way out).
[[nodiscard]] CommandResult<AccountView> auth_complete(AppState& state, args::AuthComplete const& args);

// The session in memory (even an expired one), else the first saved account that reads; nothing otherwise.
// Never fails: a listing failure answers nothing, an unreadable record is logged and skipped.
[[nodiscard]] std::optional<AccountView> auth_status(AppState& state);

// refresh_launch_session, then "restored the session for {name}" in the activity log.
[[nodiscard]] CommandResult<AccountView> auth_resume(AppState& state);

// Clears the session, then deletes every saved account in list order; the first failure ends it (the session
// stays cleared).
[[nodiscard]] CommandResult<void> auth_sign_out(AppState& state);

} // namespace orvane::launcher
