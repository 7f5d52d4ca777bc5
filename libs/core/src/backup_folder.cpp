#include <orvane/core/backup_folder.hpp>

#include "backup_steps.hpp"
#include "disk_sync.hpp"
#include "move_record.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The record goes once the move left nothing the next start would have to settle.
void finish_if_settled(HeldMoveRecord& record, MovePaths const& paths)
{
    if (nothing_left(paths))
        record.finish();
}

// One mount: the unlisting comes first, so a kill finds the set-aside source listed (the start gives its name
// back) or unlisted (the start moves it on); the rename itself cannot be cut in half.
Result<fs::path> unlist_then_rename(MovePaths const& paths, Unlist const& unlist, BackupMoveSeams const& seams)
{
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(paths.deleting, paths.source);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    auto moved = move_unlisted(paths, seams);
    if (!moved) {
        // The thing is off the list already; its files wait under the name given here for the next start.
        auto const cause = moved.error().os_error();
        return fail(CoreError::io(paths.deleting, cause ? cause : std::make_error_code(std::errc::io_error)));
    }
    return moved;
}

// Another disk: the whole copy is flushed and checked under its backup name before the unlisting, and the source
// is removed only after the unlisting reached the disk, so a kill or a power cut leaves the thing listed and whole
// or unlisted with its whole copy.
Result<fs::path> copy_then_unlist(MovePaths const& paths, Unlist const& unlist, BackupMoveSeams const& seams)
{
    auto copied = copy_and_mark(paths, seams);
    if (!copied) {
        give_name_back(paths.deleting, paths.source);
        return fail(std::move(copied).error());
    }
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(paths.removing, paths.source);
        discard_copy(*copied);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    remove_set_aside(paths.removing, seams);
    return copied->path;
}

} // namespace

Result<fs::path> move_to_backup_folder(DataLayout const& layout, fs::path const& source, fs::path const& wanted,
                                       Unlist const& unlist, BackupMoveSeams const& seams)
{
    ORVANE_TRY(create_flushed_own_folders(layout, wanted.parent_path(), seams.folder_flushed));
    auto record = ORVANE_TRY(record_move(layout, source, wanted, seams.folder_flushed));
    call_seam(seams.recorded);
    auto const paths = ORVANE_TRY(move_paths(layout, record.record()));
    if (auto set_aside = rename_no_replace(paths.source, paths.deleting); !set_aside) {
        record.finish();
        return fail(std::move(set_aside).error());
    }
    call_seam(seams.parked);
    std::error_code error;
    // A link takes the copy's way, where its backup is a new link to where it leads.
    bool const by_rename = !fs::is_symlink(fs::symlink_status(paths.deleting, error))
        && on_one_mount(paths.source.parent_path(), paths.wanted.parent_path());
    auto moved = by_rename ? unlist_then_rename(paths, unlist, seams) : copy_then_unlist(paths, unlist, seams);
    finish_if_settled(record, paths);
    return moved;
}

} // namespace orvane::core
