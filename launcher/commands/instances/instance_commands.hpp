// The instance commands and the loader version list the new-instance form reads. The bodies are thin: the
// instance library keeps the database row and the folder in step; these pick the library's inputs from the
// application state (settings, running games, claims) and turn its refusals and failures into command errors.
#pragma once

#include "bridge/args/instances.hpp"
#include "bridge/args/versions.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/archive_summary.hpp"
#include "bridge/records/deleted_instance.hpp"
#include "bridge/records/games.hpp"
#include "state/app_state.hpp"

#include <orvane/minecraft/instance_archive.hpp>
#include <orvane/minecraft/instance_config.hpp>
#include <orvane/minecraft/instance_summary.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/minecraft/loader_sources.hpp>

#include <memory>
#include <string>
#include <vector>

namespace orvane::launcher {

// Registers instances_list, instance_create, instance_update, instance_delete, instance_duplicate,
// instance_config, instance_log_tail, instance_launch, loader_versions, instance_export, instance_archive_inspect
// and instance_import. The bodies keep `state` alive. Call
// while building the application, before the first dispatch.
void register_instance_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state);

// The bodies; each blocks on the file system and the database (create and duplicate do their work on the
// blocking pool and wait for it), loader_versions and a create without a loader version on the network.

[[nodiscard]] CommandResult<std::vector<minecraft::Instance>> instances_list(AppState& state);

// "invalid_loader" for a loader text parse_loader refuses; the default loader version's refusals; memory from
// the settings when none is given; "instance_create_failed" when the blocking job itself fails.
[[nodiscard]] CommandResult<minecraft::CreatedInstance> instance_create(AppState& state, args::InstanceCreate args);

// Refused as change_instance_settings refuses.
[[nodiscard]] CommandResult<minecraft::Instance> instance_update(AppState& state, args::InstanceUpdate args);

// "delete_under_way" while another delete of the instance runs, in this or another process; "instance_busy" while
// a change or a launch holds it, in this or another process; "instance_running" while its game runs, started by
// this or another process (one whose launcher has ended included);
// the backup_ codes of backup_move_failure when its folder cannot be moved into the backups.
// For a folder that is a link, the answer says where its files stay. `seams` are the move's (tests, harness).
[[nodiscard]] CommandResult<DeletedInstance> instance_delete(AppState& state, args::InstanceDelete const& args,
                                                             core::BackupMoveSeams const& seams = {});

// "delete_under_way" while a delete of the source runs in any process; "instance_duplicate_failed" when the
// blocking job itself fails.
[[nodiscard]] CommandResult<minecraft::Instance> instance_duplicate(AppState& state,
                                                                    args::InstanceDuplicate const& args);

[[nodiscard]] CommandResult<minecraft::InstanceConfig> instance_config(AppState& state,
                                                                       args::InstanceConfig const& args);

[[nodiscard]] CommandResult<std::string> instance_log_tail(AppState& state, args::InstanceLogTail const& args);

// Starts the instance's game and returns once its process runs; the output pumps and the exit watcher then run on
// the blocking pool, keeping `state` alive, and emit `game:log` and `game:exited` through `events`.
// "already_running" while the instance has a game running or starting here; "instance_busy" while a change here
// holds it or a delete of it runs in any process;
// the errors of prepare_launch; "io" for the output log; "process" when the game cannot be started.
[[nodiscard]] CommandResult<GameProcess> instance_launch(std::shared_ptr<AppState> const& state, EventEmitter& events,
                                                         args::InstanceLaunch const& args);

// Writes the instance's archive to `destPath` on the blocking pool. "instance_missing" when its folder is gone,
// "invalid_path" for a blank destination, "export_failed" when the job itself fails.
[[nodiscard]] CommandResult<ArchiveSummary> instance_export(AppState& state, args::InstanceExport const& args);

// The archive's manifest, with no format check; "inspect_failed" when the job itself fails.
[[nodiscard]] CommandResult<minecraft::ArchiveManifest> instance_archive_inspect(
    AppState& state, args::InstanceArchiveInspect const& args);

// A new instance from an archive; a blank name takes the archive's. "not_found" "no archive at {path}" when the
// path is not a file, "import_failed" when the job itself fails.
[[nodiscard]] CommandResult<minecraft::Instance> instance_import(AppState& state, args::InstanceImport const& args);

// "invalid_loader" for a loader text parse_loader refuses; an empty list for vanilla without asking anyone.
[[nodiscard]] CommandResult<std::vector<minecraft::LoaderVersionView>> loader_versions(
    AppState const& state, args::LoaderVersions const& args);

} // namespace orvane::launcher
