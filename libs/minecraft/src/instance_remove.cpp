#include <orvane/core/backup_folder.hpp>
#include <orvane/core/folder_entry.hpp>
#include <orvane/core/time.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

// backups/instances/<name>-<YYYYMMDDTHHMMSS, UTC>: the player finds a deleted instance by its name and the time.
fs::path backup_folder_for(core::DataLayout const& layout, std::string_view instance_name,
                           std::chrono::system_clock::time_point now)
{
    return layout.backups_dir() / "instances"
        / fmt::format("{}-{}", core::sanitize_folder_name(instance_name), core::format_compact_stamp(now));
}

} // namespace

Outcome<RemovedInstance> remove_instance(InstanceContext const& context, std::string_view id, DeleteFiles delete_files,
                                         RunningTest const& running, std::chrono::system_clock::time_point now,
                                         core::BackupMoveSeams const& seams)
{
    auto const row = ORVANE_TRY(context.database.get_instance(id));
    // Claimed before the running test and held until the row is gone: a launch claims the same id until its game
    // is in the running table, so it either finds the row gone or makes this test refuse.
    auto const claim = context.claims.try_claim(id);
    if (!claim)
        return refuse(instance_busy());
    if (running(id))
        return refuse(instance_running());

    RemovedInstance removed;
    fs::path const dir(row.dir);
    auto const unlist = [&] { return context.database.delete_instance_durably(id); };
    std::error_code error;
    if (delete_files == DeleteFiles::Yes && fs::is_directory(dir, error)) {
        // Only a folder right in `instances` is moved: a move across file systems removes the source tree, and
        // the next start looks there for a move a kill cut short. The row may spell the data folder otherwise.
        auto const& instances = context.layout.instances_dir();
        auto const name = core::entry_name_in(instances, dir);
        if (!name)
            return fail(core::CoreError::path_traversal(row.dir));
        auto const backup = ORVANE_TRY(core::move_to_backup_folder(
            context.layout, instances / *name, backup_folder_for(context.layout, row.name, now), unlist, seams));
        removed.backup_path = backup.string();
    } else {
        ORVANE_TRY(unlist());
    }
    // The history is a courtesy: the instance is gone whether or not its entry is written.
    context.database.log_activity("info", "instance", fmt::format("deleted instance {}", row.name),
                                  removed.backup_path);
    return removed;
}

void finish_instance_deletions(core::DataLayout const& layout, db::Database& database)
{
    auto const instances = layout.instances_dir();
    auto const is_listed = [&](std::string_view name) -> Result<bool> {
        auto const rows = ORVANE_TRY(database.list_instances());
        return std::any_of(rows.begin(), rows.end(), [&](db::InstanceRow const& row) {
            return core::entry_name_in(instances, row.dir) == name;
        });
    };
    core::finish_backup_moves(layout, { layout.instances_dir(), is_listed });
}

} // namespace orvane::minecraft
