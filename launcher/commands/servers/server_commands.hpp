// The dedicated-server commands: records and folders, properties, the EULA, player lists, the process and its
// console. The bodies are thin: the servers library owns the files and the process; these pick its inputs from
// the application state (records, settings, the table of running servers, the per-server operation lock) and
// report what happened as `server:state` and `server:log` events and activity rows.
#pragma once

#include "bridge/args/servers.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/event_emitter.hpp"
#include "bridge/records/archive_summary.hpp"
#include "bridge/records/servers.hpp"
#include "state/app_state.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/cross_process_claim.hpp>
#include <orvane/db/servers.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// Registers servers_list, server_create, server_delete, server_log_tail, server_properties,
// server_properties_save, server_eula, server_eula_accept, server_players, server_whitelist_add,
// server_whitelist_remove, server_op_add, server_op_remove, server_start, server_stop, server_command,
// server_backup, server_install and server_install_cancel. The bodies
// keep `state` alive. Once, before the first dispatch.
void register_server_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state);

// --- shared by the bodies (and by the install and backup of servers) ---------------------------------------------

// The running process of `server_id`, if any. Any thread.
[[nodiscard]] std::shared_ptr<servers::ServerProcess> running_server(AppState& state, std::string_view server_id);

// Records `server_state` as the server's last state and emits `server:state` with `detail` and no exit code.
void emit_server_state(AppState& state, EventEmitter& events, std::string_view server_id, std::string_view server_state,
                       std::optional<std::string> detail = std::nullopt);

// The record as the front end lists it: "running" or "starting" (by its ready flag) while it has a process here;
// while `runs` saw it run from another process (one whose launcher has ended included), "running", or "stopping"
// once a stop of it was asked for here; else the last reported state, else "stopped". Looks at the folder; never
// fails.
[[nodiscard]] Server server_status(AppState& state, db::ServerRow const& row,
                                   std::optional<core::RunClaimView> const& runs);

// The console operation: takes the server's operation lock without waiting, checks the line
// (validate_console_command), and writes it to the running server. Refusal "server_busy"; the line's refusal;
// server_runs_elsewhere(); "that server is not running", the write's error.
[[nodiscard]] minecraft::Outcome<void> send_server_command(AppState& state, std::string_view server_id,
                                                           std::string_view line);

// The backup operation: under the server's operation lock, archives its world into backups/servers/<id>; around a
// running server, "save-off" and "save-all flush" first and "save-on" after (not when saving was already off), each
// awaited up to `confirm_limit`. Logs "backed up {name}" on success. Refusal "server_busy" while another operation
// holds the server, server_runs_elsewhere() while another process runs it (nothing is archived: no save could be
// flushed). Blocks (console answers, the archive on the blocking pool).
[[nodiscard]] minecraft::Outcome<ArchiveSummary> back_up_server(AppState& state, std::string_view server_id,
                                                                std::chrono::milliseconds confirm_limit
                                                                = std::chrono::seconds(30));

// The download-task row of one server install and when it was last stored.
struct ServerInstallTask {
    db::DownloadTask row;
    std::optional<std::chrono::steady_clock::time_point> last_write;
};

// The progress sink of a server install, called with the time `now` of each report: the row's counters always,
// the row stored at most once per 300 ms (the first report always). A failed write is logged and still counts as
// the last write.
void save_server_download_progress(AppState& state, ServerInstallTask& task, std::optional<std::uint64_t> total,
                                   std::uint64_t done, std::chrono::steady_clock::time_point now);

// --- the bodies ----------------------------------------------------------------------------------------------------
// Each body that changes a server's folder (properties, EULA, player lists, backups, the jar) holds its claim
// throughout, and answers "delete_under_way" while a delete of it runs in any process (state/thing_claims.hpp).

[[nodiscard]] CommandResult<std::vector<Server>> servers_list(AppState& state);
// "invalid_software" for software other than vanilla, paper, purpur or fabric (any ASCII case); "port_in_use" when
// another record has the port; the folder checks of create_server_folder.
[[nodiscard]] CommandResult<Server> server_create(AppState& state, args::ServerCreate const& args);
// Moves the folder (a link to one: as a link) under backups/servers with the record's removal as the move's point
// of no return (core::move_to_backup_folder), or only deletes the record when the folder is gone; the destination.
// A kill at any moment leaves the server listed and whole, or unlisted with one whole backup, once the next start
// has run. Refused while it runs (started by this or another process, one whose launcher has ended included) or
// while a change or a start of it is under way, and "delete_under_way" while another delete of it runs, in this or
// another process; a move that fails answers as backup_move_failure words it. `seams` are for
// tests and the harness.
[[nodiscard]] CommandResult<std::string> server_delete(AppState& state, args::ServerDelete const& args,
                                                       core::BackupMoveSeams const& seams = {});
[[nodiscard]] CommandResult<std::string> server_log_tail(AppState& state, args::ServerLogTail const& args);

[[nodiscard]] CommandResult<PropertiesView> server_properties(AppState& state, args::ServerProperties const& args);
// Refused while another process runs the server, as change_server_properties words it; "port_in_use" when another record has the
// submitted server-port; a save with errors answers `saved` false.
[[nodiscard]] CommandResult<PropertiesSaveResult> server_properties_save(AppState& state,
                                                                         args::ServerPropertiesSave const& args);
[[nodiscard]] CommandResult<EulaStatus> server_eula(AppState& state, args::ServerEula const& args);
// server_runs_elsewhere() while another process runs the server; its own launcher may answer for the next start.
[[nodiscard]] CommandResult<EulaStatus> server_eula_accept(AppState& state, args::ServerEulaAccept const& args);

[[nodiscard]] CommandResult<Players> server_players(AppState& state, args::ServerPlayers const& args);
// On a server running here these send the console command and read the lists after `console_settle`; on one another
// process runs they answer server_runs_elsewhere() and write nothing; on a stopped one they edit the list files
// ("offline_mode" for an add to an offline-mode server, "player_not_found" for a name the vendor does not know or
// that is not listed). Block on the network (the name lookup).
[[nodiscard]] CommandResult<Players> server_whitelist_add(AppState& state, args::ServerWhitelistAdd const& args);
[[nodiscard]] CommandResult<Players> server_whitelist_remove(AppState& state, args::ServerWhitelistRemove const& args);
[[nodiscard]] CommandResult<Players> server_op_add(AppState& state, args::ServerOpAdd const& args);
[[nodiscard]] CommandResult<Players> server_op_remove(AppState& state, args::ServerOpRemove const& args);

// Starts the server's process and returns once it exists; its output readers and exit watcher then run on the
// blocking pool, keeping `state` alive, and report through `events`. Refused as busy while another operation here
// or a delete in any process holds the server.
[[nodiscard]] CommandResult<void> server_start(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                               args::ServerStart const& args);
// Sends "stop" and returns; the exit watcher ends a server that ignores it after the grace period. A server another
// process runs is stopped by signals instead (stop_server_elsewhere).
[[nodiscard]] CommandResult<void> server_stop(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                              args::ServerStop const& args);
[[nodiscard]] CommandResult<void> server_command(AppState& state, args::ServerCommand const& args);
[[nodiscard]] CommandResult<ArchiveSummary> server_backup(AppState& state, args::ServerBackup const& args);

// Downloads the server's jar from its publisher into a staging file (resumed after an interruption), verifies it
// against the published digest, moves the old jar under backups/servers/<id> and swaps the new one in, then
// stores the build (the old jar goes back when that fails). Refused while another operation holds the server, and
// while it runs: InvalidInput "stop the server before replacing its jar" here, server_runs_elsewhere() in another
// process. Reports "installing" and "stopped" and keeps a "server" download-task row. Blocks; a task thread.
[[nodiscard]] CommandResult<ServerInstallResult> server_install(AppState& state, EventEmitter& events,
                                                                args::ServerInstall const& args);
// Asks the server's running install to stop; true when one was running. Takes no lock.
[[nodiscard]] CommandResult<bool> server_install_cancel(AppState& state, args::ServerInstallCancel const& args);

} // namespace orvane::launcher
