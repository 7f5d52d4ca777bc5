#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "commands/backup_move_failure.hpp"
#include "state/thing_claims.hpp"
#include "state/accessors.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/folder_entry.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/servers/server_folders.hpp>
#include <orvane/servers/server_jar.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t default_server_port = 25565;
constexpr std::uint32_t min_default_server_memory_mb = 2048; // The setting is for games; a server needs more.

} // namespace

CommandResult<std::vector<Server>> servers_list(AppState& state)
{
    auto rows = ORVANE_TRY_COMMAND(state.db.list_servers());
    // Each server's run lock is asked about as it is listed: the cost is one question a server, whatever else the
    // machine locks.
    auto const runs = look_at_runs(state);
    std::vector<Server> listed;
    for (auto const& row : rows)
        listed.push_back(server_status(state, row, runs));
    return listed;
}

CommandResult<Server> server_create(AppState& state, args::ServerCreate const& args)
{
    auto const kind = servers::parse_server_software(args.software);
    if (!kind)
        return tl::unexpected(
            command_error_msg("invalid_software", fmt::format("unknown server software: {}", args.software)));
    auto const settings = current_settings(state);
    auto const memory = args.memory_mb.value_or(std::max(settings.default_memory_mb, min_default_server_memory_mb));
    auto const port = args.port.value_or(default_server_port);

    auto rows = ORVANE_TRY_COMMAND(state.db.list_servers());
    if (std::any_of(rows.begin(), rows.end(), [&](auto const& row) { return row.port == port; }))
        return tl::unexpected(command_error_msg("port_in_use", fmt::format("another server already uses port {}", port)));
    // The version later names the download and the folders of the server's software.
    ORVANE_TRY_COMMAND(minecraft::check_version_text(args.mc_version, "Minecraft version"));

    auto const folder
        = ORVANE_TRY_COMMAND(servers::create_server_folder(args.name, state.layout.servers_dir(), memory, port));
    db::ServerRow row {
        .id = folder.id,
        .name = std::string(core::trim_unicode_whitespace(args.name)),
        .software = std::string(servers::software_wire_name(*kind)),
        .mc_version = args.mc_version,
        .build = std::nullopt,
        .dir = folder.dir.string(),
        .port = port,
        .memory_mb = memory,
        .java_path = settings.java_path,
        .jvm_args = {},
        .auto_restart = false,
        .created_at = core::now_rfc3339(),
    };
    if (auto saved = state.db.save_server(row); !saved) {
        // Nothing else knows the folder yet: leave no server without a record behind.
        (void)core::remove_tree(folder.dir);
        return core_rejection(std::move(saved).error());
    }
    state.db.insert_activity(row.created_at, "info", "server",
                             fmt::format("created {} server {} on port {}", servers::software_display_name(*kind), row.name, port),
                             std::nullopt);
    return server_status(state, row, std::nullopt); // Made just now: nothing runs it.
}

CommandResult<std::string> server_delete(AppState& state, args::ServerDelete const& args,
                                         core::BackupMoveSeams const& seams)
{
    auto const deleting = claim_deletion(state, core::ClaimedThing::Server, args.id);
    if (!deleting)
        return tl::unexpected(deleting.error());
    auto const operation = ORVANE_TRY_COMMAND(begin_server_operation(state, args.id));
    if (running_server(state, args.id))
        return core_rejection(server_running());
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));

    auto destination
        = servers::deleted_server_destination(state.layout.backups_dir(), row.id, std::chrono::system_clock::now());
    fs::path const dir(row.dir);
    bool unlisted = false;
    auto const unlist = [&] {
        auto removed = state.db.delete_server_durably(row.id);
        unlisted = removed.has_value();
        return removed;
    };
    std::error_code error;
    if (fs::is_directory(dir, error)) {
        // Only a folder right in `servers` is moved: a move across file systems removes the source tree, and the
        // next start looks there for a move a kill cut short. The row may spell the data folder otherwise.
        auto const& servers = state.layout.servers_dir();
        auto const name = core::entry_name_in(servers, dir);
        if (!name)
            return core_rejection(core::CoreError::path_traversal(row.dir));
        auto moved = core::move_to_backup_folder(state.layout, servers / *name, destination, unlist, seams);
        if (!moved)
            return tl::unexpected(backup_move_failure(
                moved.error(),
                { row.name, dir, destination.parent_path(), state.layout.move_records_dir(), unlisted }));
        destination = std::move(*moved);
    } else {
        ORVANE_TRY_COMMAND(unlist());
    }
    auto const shown = core::utf8_lossy(destination.string());
    state.db.log_activity("info", "server", fmt::format("removed {} (moved to backups)", row.name), shown);
    return shown;
}

CommandResult<std::string> server_log_tail(AppState& state, args::ServerLogTail const& args)
{
    auto const row = ORVANE_TRY_COMMAND(state.db.get_server(args.id));
    return ORVANE_TRY_COMMAND(servers::server_log_tail(row.dir, args.lines));
}

} // namespace orvane::launcher
