#include <orvane/core/backup_folder.hpp>

#include "backup_steps.hpp"

#include <orvane/core/paths.hpp>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// One mount: the unlisting comes first, so a kill finds the set-aside source listed (the start gives its name
// back) or unlisted (the start moves it on); the rename itself cannot be cut in half.
Result<fs::path> unlist_then_rename(fs::path const& source, fs::path const& set_aside_path, fs::path const& wanted,
                                    Unlist const& unlist, BackupMoveSeams const& seams)
{
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(set_aside_path, source);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    auto moved = move_unlisted(set_aside_path, wanted, seams);
    if (!moved) {
        // The thing is off the list already; its files wait under the name given here for the next start.
        auto const cause = moved.error().os_error();
        return fail(CoreError::io(set_aside_path, cause ? cause : std::make_error_code(std::errc::io_error)));
    }
    return moved;
}

// Another disk: the whole copy is flushed under its backup name before the unlisting, and the source is removed
// only after it, so a kill leaves the thing listed and whole or unlisted with its whole copy.
Result<fs::path> copy_then_unlist(fs::path const& source, fs::path const& set_aside_path, fs::path const& wanted,
                                  Unlist const& unlist, BackupMoveSeams const& seams)
{
    auto copied = copy_and_mark(set_aside_path, wanted, seams);
    if (!copied) {
        give_name_back(set_aside_path, source);
        return fail(std::move(copied).error());
    }
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(copied->removing, source);
        discard_copy(copied->backup);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    remove_set_aside(copied->removing, seams);
    return copied->backup;
}

} // namespace

Result<fs::path> move_to_backup_folder(DataLayout const& layout, fs::path const& source, fs::path const& wanted,
                                       Unlist const& unlist, BackupMoveSeams const& seams)
{
    ORVANE_TRY(create_own_folders(layout, wanted.parent_path()));
    auto const set_aside_path = ORVANE_TRY(set_aside(source));
    call_seam(seams.parked);
    std::error_code error;
    // A link takes the copy's way, where its backup is a new link to where it leads.
    if (!fs::is_symlink(fs::symlink_status(set_aside_path, error))
        && on_one_mount(source.parent_path(), wanted.parent_path()))
        return unlist_then_rename(source, set_aside_path, wanted, unlist, seams);
    return copy_then_unlist(source, set_aside_path, wanted, unlist, seams);
}

} // namespace orvane::core
