#include <orvane/core/backup_folder.hpp>

#include "backup_names.hpp"
#include "backup_steps.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <vector>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The entries of `folder` whose names `wanted` picks; none when the folder cannot be listed (it is made later).
template <class Predicate>
std::vector<fs::path> entries_named(fs::path const& folder, Predicate wanted)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (wanted(it->path().filename().string()))
            found.push_back(it->path());
    return found;
}

void settle(DataLayout const& layout, BackupMoveFolders const& folders, fs::path const& entry,
            SetAsideName const& name)
{
    auto const home = folders.parent / name.name;
    auto const listed = folders.is_listed(home);
    if (!listed) {
        warn_on_failure(listed, backups_log_target, "a move into backups cut short was left as it is");
        return;
    }
    if (*listed) {
        // The unlisting never happened, so the source is whole: it takes its name back, unless something has
        // taken that name meanwhile. A copy the move finished may stay in backups as one more whole backup.
        warn_on_failure(rename_no_replace(entry, home), backups_log_target,
                        "a folder set aside by a deletion cut short did not get its name back");
        return;
    }
    if (name.stage == SetAsideStage::Removing) {
        // Its whole copy has its backup name: what is left of the source goes.
        remove_set_aside(entry, {});
        return;
    }
    auto const wanted = folders.backup_for(name.name);
    if (auto made = create_own_folders(layout, wanted.parent_path()); !made) {
        warn_on_failure(made, backups_log_target, "a deleted folder set aside was not moved into backups");
        return;
    }
    auto const moved = move_unlisted(entry, wanted, {});
    warn_on_failure(moved, backups_log_target, "a deleted folder set aside was not moved into backups");
    if (moved)
        ORVANE_LOG_INFO(backups_log_target, "a deletion cut short was finished",
                        { { "from", entry.string() }, { "to", moved->string() } });
}

} // namespace

void finish_backup_moves(DataLayout const& layout, BackupMoveFolders const& folders)
{
    // Before anything is moved, so no copy of this start is taken for a leftover.
    for (auto const& copy : entries_named(folders.backups, is_copying_name))
        discard_copy(copy);
    for (auto const& entry : entries_named(folders.parent, is_set_aside_for_backup)) {
        if (auto const name = parse_set_aside_name(entry.filename().string()))
            settle(layout, folders, entry, *name);
    }
}

} // namespace orvane::core
