// The rules every caller follows for the state's shared parts: copies of the settings, the session and the Java
// list; a version manifest reused for ten minutes; cancellation flags under task keys; and one operation lock
// per server, refused (not waited for) when busy. Every operation holds one of the state's locks at a time.
#pragma once

#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// The manifest is fetched again once it is this old.
inline constexpr std::chrono::seconds manifest_max_age { 600 };

[[nodiscard]] core::Settings current_settings(AppState const& state);

// The signed-in session, copied. Any thread.
[[nodiscard]] std::optional<auth::AccountSession> saved_tokens(AppState const& state);

// The shared operation lock of one server, made when no holder keeps one alive. Any thread.
[[nodiscard]] std::shared_ptr<core::TryLock> server_operation_lock(AppState& state, std::string_view server_id);

// Holds a server's operation lock for as long as it lives.
class ServerOperationGuard {
public:
    ServerOperationGuard(std::shared_ptr<core::TryLock> lock, core::TryLock::Guard guard);

private:
    std::shared_ptr<core::TryLock> m_lock; // Declared first: the guard releases before the lock may go.
    core::TryLock::Guard m_guard;
};

// "server_busy": what an operation on a server meets while another holds it, by a code the page words in the
// player's language.
[[nodiscard]] minecraft::Refusal server_busy();

// Refused with server_busy() at once when another holder has it.
[[nodiscard]] minecraft::Outcome<ServerOperationGuard> begin_server_operation(AppState& state,
                                                                            std::string_view server_id);

// A copy of the cached manifest while younger than manifest_max_age, else a fresh fetch, also kept on disk
// (manifest_copy.hpp); a failed fetch falls back to the cached copy of any age, else to the one on disk (with a
// warn line). The fetch's error only when neither exists. One fetch runs at a time: a caller that comes while it
// runs waits for it and gets its outcome, failure included; the launcher's exit stops it. Blocks on the network
// and the file system.
[[nodiscard]] Result<minecraft::VersionManifest> version_manifest(AppState& state);

// The stored list, or the first detection's (run on the blocking pool, an empty list when that job fails),
// which is then stored. Blocks on detection when nothing is stored yet.
[[nodiscard]] std::vector<core::JavaRuntime> java_runtimes(AppState& state);

// A new stop request under `key`, already set when the launcher is ending. Several jobs may hold one key.
[[nodiscard]] CancelFlag begin_cancellable(AppState& state, std::string_view key);
// Sets every request under `key`; false when none is registered.
[[nodiscard]] bool request_cancel(AppState& state, std::string_view key);
// Removes this job's own request only: a job that ends while another of its key runs must leave that one
// reachable by its cancel command.
void end_cancellable(AppState& state, std::string_view key, CancelFlag const& flag);

} // namespace orvane::launcher
