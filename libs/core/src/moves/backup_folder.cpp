#include <orvane/core/backup_folder.hpp>

#include "backup_steps.hpp"
#include "disk_sync.hpp"
#include "move_record.hpp"
#include "rename_probe.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/disk_space.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/walk_errors.hpp>

#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The record goes once the move left nothing the next start would have to settle.
void finish_if_settled(HeldMoveRecord& record, MovePaths const& paths)
{
    if (nothing_left(record.record(), paths))
        record.finish();
}

// One mount. The disk was seen to keep what a renamed folder holds, what the rename needs was checked, and the
// set-aside source was checked against the listing before this point, so only the last rename is left after the
// unlisting. The unlisting comes first, so a kill finds the set-aside source listed (the start gives its name back)
// or unlisted (the start moves it on); the rename itself cannot be cut in half.
Result<fs::path> unlist_then_rename(HeldMoveRecord& record, MovePaths const& paths, Unlist const& unlist,
                                    BackupMoveSeams const& seams)
{
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(paths.deleting, paths.source);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    auto moved = move_unlisted(record, paths, seams);
    if (!moved) {
        // The thing is off the list already; its files wait under the name given here, which the next start moves.
        auto const cause = moved.error().os_error();
        return fail(CoreError::io(paths.deleting, cause ? cause : std::make_error_code(std::errc::io_error)));
    }
    return moved;
}

// Another disk: the whole copy is flushed and checked under its backup name before the unlisting, and the source
// is removed only after the unlisting reached the disk, so a kill or a power cut leaves the thing listed and whole
// or unlisted with its whole copy.
Result<fs::path> copy_then_unlist(HeldMoveRecord& record, MovePaths const& paths, Unlist const& unlist,
                                  BackupMoveSeams const& seams)
{
    auto copied = copy_and_mark(record, paths, seams);
    if (!copied) {
        give_name_back(paths.deleting, paths.source);
        return fail(std::move(copied).error());
    }
    // The last look before the point of no return: without its backup the source must not go.
    if (auto stands = check_stands_as_made(*copied); !stands) {
        give_name_back(paths.removing, paths.source);
        return fail(std::move(stands).error());
    }
    if (auto unlisted = unlist(); !unlisted) {
        give_name_back(paths.removing, paths.source);
        discard_backup(*copied, paths.copying);
        return fail(std::move(unlisted).error());
    }
    call_seam(seams.committed);
    // The thing is unlisted and its backup whole, but what could not go (another program marked or took an entry
    // since the listing looked) would stay where the player no longer sees it: the answer names it.
    ORVANE_TRY(remove_set_aside(paths.removing, seams));
    return copied->path;
}

// Whether this user may change the folder `path`: Io "Permission denied" (or "Read-only file system") naming it.
Status require_writable(fs::path const& path)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return fail(CoreError::io(path, std::error_code(errno, std::generic_category())));
    return {};
}

// What the steps after the unlisting need, checked before the first rename, so that none of them fails for a
// reason known now: every disk the move renames a folder on keeps what it holds (a rename tried on a folder of the
// move's own there), and where the source is renamed into backups, it may be: a folder that changes its parent is
// changed itself (its ".."), and the backups folder takes a name. The source's own folder takes the first rename
// before the unlisting, which tells for itself.
Status check_what_follows(HeldMoveRecord& record, MovePaths const& paths, bool by_rename)
{
    if (!is_link(paths.source))
        ORVANE_TRY(ensure_renames_keep_files(record, paths, ProbeSite::Source));
    ORVANE_TRY(ensure_renames_keep_files(record, paths, ProbeSite::Backups));
    if (!by_rename)
        return {};
    ORVANE_TRY(require_writable(paths.source));
    return require_writable(paths.wanted.parent_path());
}

// Another file system mounted inside the source (a shared mods or saves folder bind-mounted into it, another disk)
// is not the thing's: a copy would empty it where every other user of it has it, and a rename would carry it into
// backups, whose removal would. Io naming the first one found, WalkErrc::OtherFileSystem.
Status refuse_mounts_inside(fs::path const& source, std::vector<TreeEntry> const& listed)
{
    for (auto const& entry : listed)
        if (entry.mount_point)
            return fail(CoreError::io(source / entry.relative, make_error_code(WalkErrc::OtherFileSystem)));
    return {};
}

// Sets the source aside under its `.deleting` name. A folder is listed first and checked under its new name to hold
// every entry: the disk was seen to keep what a renamed folder holds, so what it lacks another program took. A
// folder inside that the launcher may not read is carried by a rename as it is, while a copy refuses it here,
// naming it, as it refuses an entry this user may not remove, which would stay after the copy. On a failure the
// source has its own name.
Status set_aside(MovePaths const& paths, UnreadFolders unread, RemovalCheck removal, BackupMoveSeams const& seams)
{
    if (is_link(paths.source)) {
        ORVANE_TRY(rename_no_replace(paths.source, paths.deleting));
        call_seam(seams.parked);
        return {};
    }
    auto const listed = ORVANE_TRY(list_tree(paths.source, unread, removal));
    ORVANE_TRY(refuse_mounts_inside(paths.source, listed));
    ORVANE_TRY(rename_no_replace(paths.source, paths.deleting));
    call_seam(seams.parked);
    if (auto carried = check_carried(paths.deleting, listed); !carried) {
        give_name_back(paths.deleting, paths.source);
        return carried;
    }
    return {};
}

} // namespace

Result<fs::path> move_to_backup_folder(DataLayout const& layout, fs::path const& source, fs::path const& wanted,
                                       Unlist const& unlist, BackupMoveSeams const& seams)
{
    ORVANE_TRY(create_flushed_own_folders(layout, wanted.parent_path(), seams.folder_flushed));
    // Before the move is recorded or anything of the source touched: a mount inside would be carried off or emptied,
    // and a folder that is one cannot be moved off it.
    ORVANE_TRY(refuse_mounts_below(source, MountedFolder::Refused));
    auto record = ORVANE_TRY(record_move(layout, source, wanted, seams));
    call_seam(seams.recorded);
    auto const paths = ORVANE_TRY(move_paths(layout, record.record()));
    auto const moved = [&]() -> Result<fs::path> {
        // A link takes the copy's way, where its backup is a new link to where it leads.
        bool const by_rename
            = !is_link(paths.source) && on_one_mount(paths.source.parent_path(), paths.wanted.parent_path());
        ORVANE_TRY(check_what_follows(record, paths, by_rename));
        ORVANE_TRY(set_aside(paths, by_rename ? UnreadFolders::Listed : UnreadFolders::Refused,
                             by_rename ? RemovalCheck::None : RemovalCheck::Refuse, seams));
        return by_rename ? unlist_then_rename(record, paths, unlist, seams)
                         : copy_then_unlist(record, paths, unlist, seams);
    }();
    finish_if_settled(record, paths);
    return moved;
}

} // namespace orvane::core
