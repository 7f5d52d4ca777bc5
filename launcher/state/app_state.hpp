// The launcher's one record of shared state: built once by the set-up hook, then handed (as a shared handle) to
// every command body and background task until the program ends. The accessors of accessors.hpp give the
// rules for its caches, cancellation flags and per-server locks.
#pragma once

#include "state/cancel_flag.hpp"
#include "state/data_folder_lock.hpp"
#include "state/guarded.hpp"
#include "state/system_detector.hpp"

#include <orvane/auth/account_session.hpp>
#include <orvane/auth/device_code.hpp>
#include <orvane/auth/token_vault.hpp>
#include <orvane/core/backup_folder.hpp>
#include <orvane/core/hardware.hpp>
#include <orvane/core/java_detect.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/core/settings.hpp>
#include <orvane/core/try_lock.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_claims.hpp>
#include <orvane/minecraft/version_manifest.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>
#include <orvane/servers/server_process.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// "orvane-launcher/1.0.0 (address)": how the launcher names itself to every service.
inline constexpr std::string_view launcher_user_agent = "orvane-launcher/1.0.0 (https://github.com/orvane/orvane-launcher)";

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct CachedManifest {
    minecraft::VersionManifest manifest;
    std::chrono::steady_clock::time_point fetched_at;
};

// The manifest fetch under way: every caller that comes while it runs takes its outcome, success or failure, so a
// stalled service is waited on once, not once per caller.
struct ManifestFetch {
    std::shared_future<Result<minecraft::VersionManifest>> outcome;
};

struct RunningGame {
    std::uint32_t pid = 0; // 0 while the start is under way.
    std::chrono::steady_clock::time_point started;
};

// How long the dedicated-server commands wait. Tests shorten them; the defaults are what players get.
struct ServerTimings {
    servers::ExitWatch exit_watch; // Polls every 400 ms; a stop request is enforced after 30 s.
    std::chrono::milliseconds exit_stop_limit { 10'000 }; // The launcher's end waits this long for servers to stop.
    std::chrono::milliseconds exit_stop_poll { 200 };
    std::chrono::milliseconds console_settle { 400 }; // After a player command, before the lists are read again.
    // After a server has ended, how long its exit waits for the last output to be read. A process the server
    // started can keep the streams open for longer; the exit is then reported without waiting for it.
    std::chrono::milliseconds output_drain { 5'000 };
};

// How long a loader's installer may run. Tests shorten them; the defaults are what players get.
struct InstallerTimings {
    // A real Forge or NeoForge installer fetches its libraries and mappings (tens of MiB) and patches the game jar:
    // minutes on a slow link or an old machine. Half an hour covers those with room to spare; an installer still
    // running then is taken as hung and ended, and the player can start the install again.
    std::chrono::milliseconds time_limit { 30 * 60 * 1000 };
    // After the installer has ended, how long its last output is waited for. A process it left behind can hold the
    // streams open for as long as it lives; the install goes on without it.
    std::chrono::milliseconds output_drain { 5'000 };
};

struct AppState {
    AppState(core::DataLayout layout, core::TaskRuntime& runtime, net::HttpClient http_client,
        net::ServiceEndpoints endpoints, std::shared_ptr<auth::TokenVault> token_store, db::Database db,
        std::shared_ptr<SystemDetector> detector, MonotonicClock clock, auth::PollClock sign_in_clock = {});

    core::DataLayout const layout;
    core::TaskRuntime& runtime; // Outlives the state's users: it waits for its tasks before it goes.
    std::chrono::steady_clock::time_point const started_at; // When the process was spawned, on `clock`.
    net::HttpClient const http_client; // No allowed-source check: metadata only.
    net::ServiceEndpoints const endpoints;
    std::shared_ptr<auth::TokenVault> const token_store;
    db::Database db; // Locks itself per query.
    std::shared_ptr<SystemDetector> const detector;
    MonotonicClock const clock;
    auth::PollClock const sign_in_clock; // The sign-in's polling pauses.

    Guarded<core::Settings> settings;
    Guarded<std::optional<std::vector<core::JavaRuntime>>> java;
    Guarded<std::optional<core::HardwareInfo>> hardware;
    core::TryLock refresh_lock; // One whole hardware and Java detection at a time.
    bool system_detected = false; // Under refresh_lock: a detection of this run succeeded (not just the cache).
    core::TryLock java_install_lock; // Taken without waiting: busy means "java_install_in_progress".
    // Requested once, when the launcher ends: every StopRequest made from here on or before follows it.
    std::stop_source exit;
    // Every job registered under a key: two installs of one version share theirs, and a cancel reaches both.
    Guarded<std::multimap<std::string, CancelFlag, std::less<>>> cancel_flags;
    Guarded<std::map<std::string, RunningGame, std::less<>>> running_games;
    minecraft::InstanceClaims instance_claims; // Keeps changes and launches of one instance apart.
    // Ids whose delete is under way, claimed before the row is read: a move across disks unlists the row part-way,
    // and a second delete meanwhile must be refused as such, not answered "not found". Servers' ids use the same
    // never-waiting claims. They keep this process's threads apart; the data folder's claims beside them keep other
    // processes out (state/thing_claims.hpp).
    minecraft::InstanceClaims instance_deletions;
    minecraft::InstanceClaims server_deletions;
    core::TryLock server_start_gate;
    // Weak: a server's lock lives only while an operation or a caller holds it.
    Guarded<std::map<std::string, std::weak_ptr<core::TryLock>, std::less<>>> server_locks;
    // The last state reported for each server ("installing", "starting", ... "crashed"); in memory only.
    Guarded<std::map<std::string, std::string, std::less<>>> server_exit_states;
    // A server runs exactly while its id is here: added by the start, removed once its process has ended.
    Guarded<std::map<std::string, std::shared_ptr<servers::ServerProcess>, std::less<>>> running_servers;
    Guarded<std::optional<CachedManifest>> manifest_cache;
    Guarded<std::optional<ManifestFetch>> manifest_fetch; // Neither lock is held across the fetch.
    Guarded<std::optional<auth::AccountSession>> signed_in;
    // One renewal of the saved sign-in at a time, so two launches that both find the session expired spend the
    // refresh token once: the second finds the first one's session. Held across the requests, guarding nothing
    // else.
    std::mutex session_refresh;
    // This process's share of the data folder, held while the state lives. Set before the state is shared.
    std::optional<DataFolderLock> data_folder_lock;
    // Called when the last running game has left the table (any thread). Set before the state is shared.
    std::function<void()> games_ended;
    ServerTimings server_timings; // Set before the state is shared.
    InstallerTimings installer_timings; // Set before the state is shared.
    // Empty in the launcher; the test harness holds a delete mid-way with them. Set before the state is shared.
    core::BackupMoveSeams backup_move_seams;
};

struct StateOptions {
    core::DataLayout layout;
    core::TaskRuntime* runtime = nullptr; // Required.
    // The sealing key of the token store; empty: the user's own (XDG_CONFIG_HOME or ~/.config).
    std::filesystem::path token_key_file;
    net::HttpClientOptions http { .user_agent = std::string(launcher_user_agent) };
    net::ServiceEndpoints endpoints;
    std::shared_ptr<SystemDetector> detector = std::make_shared<MachineDetector>();
    MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
    auth::PollClock sign_in_clock;
    std::function<void()> games_ended = [] { };
    ServerTimings server_timings;
    InstallerTimings installer_timings;
    // How long the start waits for the data folder lock a foreign program holds before going on without it.
    std::chrono::milliseconds folder_lock_wait = data_folder_lock_wait;
};

// Builds the state and does the start-up housekeeping of the stored data: creates the data folders, takes this
// process's share of the data folder, opens the database (a fresh one beside instance folders lists them again
// and says so in the activity log), opens the token store (the memory store when the folder or key cannot be
// used), seeds hardware and Java from the system cache, loads and sanitises the settings (the stored rows stay
// as they are), trims the activity log to 20000 rows and the finished download tasks to 200, cancels server
// downloads whose launcher process is gone, fails version installs left unfinished, settles the deletions a kill
// cut short that no running process holds (reconcile_deletions), removes unfinished imports when no other process
// used the folder, and builds the HTTP client. Errors of ensure_data_dirs, Database::open, load_settings and
// build_http_client; everything else only logs. Blocks on the file system; the set-up hook's thread.
[[nodiscard]] Result<std::shared_ptr<AppState>> new_app_state(StateOptions options);

} // namespace orvane::launcher
