#include <orvane/core/backup_folder.hpp>

#include "backup_steps.hpp"
#include "disk_sync.hpp"
#include "move_record.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// A copy that never got its backup name is not whole. It is removed only while it is the copy the record names;
// an empty folder there is removed too, as a kill may come between its making and its recording, and an empty
// folder loses no one anything. Anything else there is another program's.
void remove_unfinished_copy(MoveRecord const& record, MovePaths const& paths)
{
    if (!exists_as_name(paths.copying))
        return;
    if (auto const copy = recorded_copy(record, paths)) {
        warn_on_failure(remove_tree(copy->path), backups_log_target,
                        "a copy a move into backups left unfinished was not removed");
        return;
    }
    if (::rmdir(paths.copying.c_str()) != 0)
        ORVANE_LOG_WARN(backups_log_target,
                        "what stands where a move into backups made its copy is not that copy; it is left",
                        { { "path", paths.copying.string() } });
}

// A folder a rename was tried on by a move killed at it is removed only while it is the one the record names; an
// empty folder at those names too, as a kill may come between its making and its recording. Anything else there is
// the player's or another program's, whatever its name.
void remove_probe_left(MoveRecord const& record, MovePaths const& paths)
{
    for (auto const site : { ProbeSite::Source, ProbeSite::Backups })
        if (auto const probe = recorded_probe(record, paths, site))
            warn_on_failure(remove_tree(probe->path), backups_log_target,
                            "the folder a move tried a rename on was not removed");
    for (auto const& probing : { paths.probing, paths.backup_probing })
        if (exists_as_name(probing) && ::rmdir(probing.c_str()) != 0)
            ORVANE_LOG_WARN(backups_log_target,
                            "what stands where a move tried a rename is not the move's folder; it is left",
                            { { "path", probing.string() } });
}

// Settles one recorded move that no process runs any more; whatever cannot be settled now waits for the next start.
void settle(DataLayout const& layout, BackupMoveFolders const& folders, HeldMoveRecord& held, MovePaths const& paths)
{
    remove_unfinished_copy(held.record(), paths);
    remove_probe_left(held.record(), paths);
    auto const set_aside = exists_as_name(paths.removing) ? paths.removing : paths.deleting;
    if (!exists_as_name(set_aside))
        return;
    auto const listed = folders.is_listed(held.record().name);
    if (!listed) {
        warn_on_failure(listed, backups_log_target, "a move into backups cut short was left as it is");
        return;
    }
    if (*listed) {
        // The unlisting never happened, so the source is whole: it takes its name back, unless something has
        // taken that name meanwhile. A copy the move finished may stay in backups as one more whole backup.
        give_name_back(set_aside, paths.source);
        return;
    }
    if (set_aside == paths.removing) {
        // Its whole copy has its backup name, checked: what is left of the source goes.
        (void)remove_set_aside(paths.removing, {}); // What is left waits for the next start (logged).
        return;
    }
    if (auto made = create_flushed_own_folders(layout, paths.wanted.parent_path(), {}); !made) {
        warn_on_failure(made, backups_log_target, "a deleted folder set aside was not moved into backups");
        return;
    }
    auto const moved = move_unlisted(held, paths, {});
    warn_on_failure(moved, backups_log_target, "a deleted folder set aside was not moved into backups");
    if (moved)
        ORVANE_LOG_INFO(backups_log_target, "a deletion cut short was finished",
                        { { "from", set_aside.string() }, { "to", moved->string() } });
}

} // namespace

void finish_backup_moves(DataLayout const& layout, BackupMoveFolders const& folders)
{
    // Which kind of thing a record moves is told by its folder's place in the data folder, as the record keeps it.
    auto const parent = folders.parent.lexically_relative(layout.root).generic_string();
    settle_move_records(layout, [&](HeldMoveRecord& held) {
        auto const paths = move_paths(layout, held.record());
        if (!paths) {
            warn_on_failure(paths, backups_log_target, "a move record names no move; it is left");
            return false;
        }
        // The other kinds' records are settled by their own call.
        if (held.record().parent != parent)
            return false;
        settle(layout, folders, held, *paths);
        return nothing_left(held.record(), *paths);
    });
}

} // namespace orvane::core
