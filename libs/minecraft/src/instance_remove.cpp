#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_backup.hpp>
#include <orvane/minecraft/instances.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

// A move's fallback deletes the source tree, so the row's text may only name a folder below `instances`.
bool is_below(fs::path const& parent, fs::path const& path)
{
    auto const relative = path.lexically_normal().lexically_relative(parent.lexically_normal());
    return core::is_inside_dir(parent, path) && !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace

Outcome<RemovedInstance> remove_instance(InstanceContext const& context, std::string_view id, DeleteFiles delete_files,
                                         RunningTest const& running, std::chrono::system_clock::time_point now)
{
    auto const row = ORVANE_TRY(context.database.get_instance(id));
    // Claimed before the running test and held until the row is gone: a launch claims the same id until its game
    // is in the running table, so it either finds the row gone or makes this test refuse.
    auto const claim = context.claims.try_claim(id);
    if (!claim)
        return refuse(instance_busy());
    if (running(id))
        return refuse({ "instance_running", "close the game before deleting this instance" });

    RemovedInstance removed;
    fs::path const dir(row.dir);
    std::error_code error;
    if (delete_files == DeleteFiles::Yes && fs::is_directory(dir, error)) {
        if (!is_below(context.layout.instances_dir(), dir))
            return fail(core::CoreError::path_traversal(row.dir));
        auto backup = ORVANE_TRY(reserve_backup_folder(context.layout, row.name, now));
        if (auto moved = move_instance_dir(dir, backup); !moved) {
            fs::remove(backup, error); // Gives the reserved name back unless a half-done copy sits in it.
            return fail(std::move(moved).error());
        }
        removed.backup_path = backup.string();
    }
    ORVANE_TRY(context.database.delete_instance(id));
    // The history is a courtesy: the instance is gone whether or not its entry is written.
    context.database.log_activity("info", "instance", fmt::format("deleted instance {}", row.name),
                                  removed.backup_path);
    return removed;
}

} // namespace orvane::minecraft
