/*
 * Archives a server's world and, when the server runs here, pauses its autosave around the copy.
 * The command takes the change claim first, then back_up_server takes the operation lock, and both
 * last until the answer is ready. One `result` carries the outcome through pause, archive and
 * resume, so a failed flush or archive still reaches the resume step.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"
#include "state/blocking_work.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/properties.hpp>
#include <orvane/servers/server_jar.hpp>
#include <orvane/servers/server_properties.hpp>
#include <orvane/servers/world_backup.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <utility>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using servers::SaveEvent;

std::string world_folder_name(core::PropertiesFile const& properties)
{
    // Without a level-name line the folder is "world", the server's own default.
    return core::property_value(properties, "level-name").value_or("world");
}

} // namespace

// A running server can cost three console waits besides the archive: with the default limit of 30
// seconds, up to 90 seconds for save-off, flush and save-on.
minecraft::Outcome<ArchiveSummary> back_up_server(AppState& state, std::string_view server_id,
                                                  std::chrono::milliseconds confirm_limit)
{
    auto const operation = begin_server_operation(state, server_id);
    if (!operation)
        return tl::unexpected(operation.error());
    auto const row = ORVANE_TRY(state.db.get_server(server_id));
    fs::path const dir(row.dir);
    // Looked up once and kept, so "save-on" goes to the same process that got "save-off".
    auto const process = running_server(state, server_id);
    if (!process && runs_elsewhere(state, core::ClaimedThing::Server, server_id))
        return minecraft::refuse(server_runs_elsewhere());
    std::string level_name;
    if (process)
        level_name = process->level_name();
    else
        level_name = world_folder_name(ORVANE_TRY(servers::read_server_properties(dir, row.name, row.port)));
    auto const destination = servers::server_backups_dir(state.layout.backups_dir(), row.id);
    auto const stamp = servers::backup_stamp(std::chrono::system_clock::now());

    // A placeholder failure: each path below replaces it with the archive's outcome or the error
    // of the console step that failed.
    Result<ArchiveSummary> result = fail(core::CoreError::other("the backup did not run"));
    bool resume_saving = false;
    bool ready_to_archive = !process;
    if (process) {
        // Returning directly is fine only here, before "save-off" is sent; later failures must go
        // through `result` so that saving resumes.
        if (!process->ready() || process->stop_requested_at())
            return fail(core::CoreError::process("wait for the server to finish starting or stopping before backing it up"));
        // Set before "save-off" goes out, so an unconfirmed one is still answered by "save-on".
        resume_saving = true;
        auto const off = servers::confirm_console_command(
            *process, "save-off", { SaveEvent::AutosaveDisabled, SaveEvent::SavingAlreadyOff }, confirm_limit);
        if (!off) {
            result = fail(off.error());
        } else {
            // Saving was already off: leave the server as it was found.
            if (*off == SaveEvent::SavingAlreadyOff)
                resume_saving = false;
            // "save-off" stops later autosaves but leaves changed chunks in memory, so they are
            // written out before the folder is copied.
            auto const flush = servers::confirm_console_command(*process, "save-all flush", { SaveEvent::Saved },
                                                                confirm_limit);
            if (flush)
                ready_to_archive = true;
            else
                result = fail(flush.error());
        }
    }
    if (ready_to_archive) {
        result = run_blocking(state, "backup task", [dir, level_name, layout = state.layout, destination, stamp] {
            return servers::backup_world(dir, level_name, layout, destination, stamp);
        });
    }
    if (resume_saving) {
        auto const on = servers::confirm_console_command(
            *process, "save-on", { SaveEvent::AutosaveEnabled, SaveEvent::SavingAlreadyOn }, confirm_limit);
        // An unconfirmed resume fails the command even when the archive exists, since the server
        // may go on without autosaving. The message keeps the archive's path, or the earlier
        // error.
        if (!on) {
            auto const outcome = result ? fmt::format("archive saved at {}; {}", result->path, on.error().message())
                                        : fmt::format("{}; {}", result.error().message(), on.error().message());
            return fail(core::CoreError::process(
                fmt::format("could not confirm that automatic saving resumed: {}", outcome)));
        }
    }
    if (!result)
        return fail(std::move(result).error());
    state.db.log_activity(
        "info", "server", fmt::format("backed up {}", row.name),
        fmt::format("{} (taken while {})", result->path, process ? "running, after a save flush" : "stopped"));
    return std::move(*result);
}

CommandResult<ArchiveSummary> server_backup(AppState& state, args::ServerBackup const& args)
{
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Server, args.id));
    return ORVANE_TRY_COMMAND(back_up_server(state, args.id));
}

} // namespace orvane::launcher
