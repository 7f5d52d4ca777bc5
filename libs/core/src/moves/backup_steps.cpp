#include "backup_steps.hpp"

#include "disk_sync.hpp"
#include "folder_descriptors.hpp"
#include "open_writers.hpp"
#include "rename_probe.hpp"
#include "tree_differences.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr int max_backup_suffix = 10'000; // Far beyond deletions of one name in one second.

CoreError io_error(fs::path const& path)
{
    return CoreError::io(path, std::error_code(errno, std::generic_category()));
}

// `from` renamed to `wanted`, or to the first of "wanted-2", "wanted-3", ... that is free: a backup is never merged
// with an earlier one, nor does it replace a file of that name.
Result<fs::path> rename_to_backup_name(fs::path const& from, fs::path const& wanted)
{
    for (int suffix = 1; suffix <= max_backup_suffix; ++suffix) {
        auto candidate = suffix == 1 ? wanted : fs::path(fmt::format("{}-{}", wanted.string(), suffix));
        auto renamed = rename_no_replace(from, candidate);
        if (renamed)
            return candidate;
        if (renamed.error().kind() != ErrorKind::AlreadyExists)
            return fail(std::move(renamed).error());
    }
    return fail(CoreError::already_exists(wanted.string()));
}

Result<MadeEntry> identify(fs::path const& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return fail(io_error(path));
    return MadeEntry { path, status.st_dev, status.st_ino };
}

// The entry at `path`, just made by this move, known by its identity in its record before anything goes into it:
// a start then removes it only while it is that entry. On a failure it is taken away again.
Result<MadeEntry> identify_in_record(HeldMoveRecord& record, fs::path const& path)
{
    auto made = identify(path);
    if (!made) {
        remove_ignoring_failure(path);
        return made;
    }
    if (auto recorded = record.record_copy(*made); !recorded) {
        discard_copy(*made);
        return fail(std::move(recorded).error());
    }
    return made;
}

// What a copy must be seen to hold under its backup name: a link with its target, or a tree.
struct Expected {
    std::optional<std::string> link_target;
    std::vector<TreeEntry> tree;
};

CoreError not_as_written(fs::path const& backup)
{
    return CoreError::io(backup, make_error_code(BackupMoveErrc::BackupNotAsWritten));
}

Status check_copy(fs::path const& backup, Expected const& expected)
{
    if (expected.link_target) {
        std::error_code error;
        auto const target = fs::read_symlink(backup, error);
        if (error || target != fs::path(*expected.link_target))
            return fail(not_as_written(backup));
        return {};
    }
    auto held = check_tree_holds(backup, expected.tree);
    if (held)
        return held;
    // Missing or another kind of entry under the name: the backup does not hold what was copied. A disk that cannot
    // be read says so itself.
    auto const cause = held.error().os_error();
    if (held.error().kind() == ErrorKind::Other || cause == std::errc::no_such_file_or_directory
        || cause == std::errc::not_a_directory || cause == std::errc::too_many_symbolic_link_levels)
        return fail(not_as_written(backup));
    return held;
}

struct Copy {
    MadeEntry made;
    Expected expected;
    fs::path copied_from; // The folder the tree was copied from; empty for a link.
};

// The folder at `copying`, filled from `source`, whole and flushed; on a failure nothing of it is left.
Result<Copy> copy_folder(HeldMoveRecord& record, fs::path const& source, fs::path const& copying,
                         BackupMoveSeams const& seams)
{
    if (::mkdir(copying.c_str(), 0777) != 0)
        return fail(io_error(copying));
    auto const made = ORVANE_TRY(identify_in_record(record, copying));
    auto copied = copy_tree_as_it_is(source, copying, { FlushToDisk::Yes, seams.file_copied });
    if (!copied) {
        discard_copy(made);
        return fail(std::move(copied).error());
    }
    return Copy { made, { std::nullopt, std::move(*copied) }, source };
}

// The copy of the set-aside source at its `.copying` name, whole and flushed; on a failure nothing of it is left.
Result<Copy> make_copy(HeldMoveRecord& record, MovePaths const& paths, BackupMoveSeams const& seams)
{
    if (!is_link(paths.deleting))
        return copy_folder(record, paths.deleting, paths.copying, seams);
    // The player's files stay where the link leads, and the backup leads there too, from wherever it lies.
    std::error_code error;
    auto const target = fs::canonical(paths.deleting, error);
    if (error)
        return fail(CoreError::io(paths.deleting, error));
    if (::symlink(target.c_str(), paths.copying.c_str()) == 0) {
        auto const made = ORVANE_TRY(identify_in_record(record, paths.copying));
        return Copy { made, { target.string(), {} }, {} };
    }
    auto const refused = io_error(paths.copying);
    if (!refuses_links(refused.os_error()))
        return fail(refused);
    return copy_folder(record, target, paths.copying, seams);
}

// Whether what the copy was made from still holds exactly what was copied: a file another program wrote there
// meanwhile would be in no backup once the source goes.
Status check_unchanged(Copy const& copy, fs::path const& set_aside)
{
    if (copy.copied_from.empty())
        return {};
    auto const now = ORVANE_TRY(list_tree(copy.copied_from));
    if (first_difference(copy.expected.tree, now, TreeComparison::Unchanged))
        return fail(CoreError::io(set_aside, make_error_code(BackupMoveErrc::SourceChanged)));
    return {};
}

// The source under its `.removing` name, its last before it goes, still exactly what was copied, with no file of
// it open for writing: what a program writes there from now on would be in neither place. Where it is not, it
// takes its `.deleting` name back; SourceChanged names it there.
Status last_look(Copy const& copy, MovePaths const& paths)
{
    if (copy.copied_from != paths.deleting)
        return {}; // A link: only the link goes, what it leads to stays.
    auto const looked = [&]() -> Status {
        // Writers first: one that wrote and closed its file before this look shows in the listing after it. The
        // listing knows every file by what it is, however deep.
        auto const written = ORVANE_TRY(files_open_for_writing(paths.removing));
        auto const now = ORVANE_TRY(list_tree(paths.removing));
        ORVANE_TRY(refuse_if_any_written(written, now, paths.deleting));
        if (first_difference(copy.expected.tree, now, TreeComparison::Unchanged))
            return fail(CoreError::io(paths.deleting, make_error_code(BackupMoveErrc::SourceChanged)));
        return {};
    }();
    if (!looked && !give_name_back(paths.removing, paths.deleting))
        return fail(CoreError::io(paths.removing, looked.error().os_error()));
    return looked;
}

// The copy renamed to its backup name only while it is the one this move made: a rename goes by name, so the
// copy is looked at before it, and what stands under the backup name after it is given its name back unless it is
// the copy (another program may swap entries in between).
Result<fs::path> rename_copy_to_backup_name(MadeEntry const& copy, fs::path const& wanted)
{
    ORVANE_TRY(check_stands_as_made(copy));
    auto const named = ORVANE_TRY(rename_to_backup_name(copy.path, wanted));
    if (stands_as_made({ named, copy.device, copy.inode }))
        return named;
    warn_on_failure(rename_no_replace(named, copy.path), backups_log_target,
                    "another program's entry a move gave a backup's name did not get its name back");
    return fail(not_as_written(named));
}

// The whole copy given its backup name, which reaches the disk before the source may go, and seen there to hold
// all that was copied: a disk may answer a rename with success and lose what the folder held.
Result<MadeEntry> name_copy(Copy const& copy, fs::path const& wanted, BackupMoveSeams const& seams)
{
    auto named = rename_copy_to_backup_name(copy.made, wanted);
    if (!named) {
        discard_copy(copy.made);
        return fail(std::move(named).error());
    }
    MadeEntry const backup { *named, copy.made.device, copy.made.inode };
    auto const checked = [&]() -> Status {
        ORVANE_TRY(flush_own_folder_to_disk(wanted.parent_path()));
        call_seam(seams.named);
        return check_copy(*named, copy.expected);
    }();
    if (!checked) {
        discard_backup(backup, copy.made.path);
        return fail(std::move(checked).error());
    }
    return backup;
}

} // namespace

bool stands_as_made(MadeEntry const& made)
{
    struct stat status { };
    if (::lstat(made.path.c_str(), &status) != 0)
        return false;
    if (status.st_dev == made.device && status.st_ino == made.inode)
        return true;
    ORVANE_LOG_WARN(backups_log_target, "an entry made for a move into backups was replaced; what stands there is left",
                    { { "path", made.path.string() } });
    return false;
}

Status check_stands_as_made(MadeEntry const& made)
{
    if (!stands_as_made(made))
        return fail(not_as_written(made.path));
    return {};
}

void discard_copy(MadeEntry const& copy)
{
    if (stands_as_made(copy))
        warn_on_failure(remove_tree(copy.path), backups_log_target,
                        "a copy made for a move into backups was not removed");
}

void discard_backup(MadeEntry const& backup, fs::path const& copying)
{
    if (!stands_as_made(backup))
        return;
    if (auto renamed = rename_no_replace(backup.path, copying); !renamed) {
        warn_on_failure(renamed, backups_log_target,
                        "a backup a move must not keep did not get its copy's name back; it is removed where it is");
        discard_copy(backup);
        return;
    }
    discard_copy({ copying, backup.device, backup.inode });
}

bool give_name_back(fs::path const& from, fs::path const& source)
{
    auto const renamed = rename_no_replace(from, source);
    warn_on_failure(renamed, backups_log_target,
                    "a folder set aside for a move into backups did not get its name back; the next start gives it");
    return renamed.has_value();
}

Status check_carried(fs::path const& folder, std::vector<TreeEntry> const& listed)
{
    auto const found = ORVANE_TRY(list_tree(folder, UnreadFolders::Listed));
    if (first_difference(listed, found, TreeComparison::Carried))
        return fail(CoreError::io(folder, make_error_code(BackupMoveErrc::SourceChanged)));
    return {};
}

Result<MadeEntry> copy_and_mark(HeldMoveRecord& record, MovePaths const& paths, BackupMoveSeams const& seams)
{
    // Before anything is copied there: the copy is renamed to its backup name on that disk.
    ORVANE_TRY(ensure_renames_keep_files(record, paths, ProbeSite::Backups));
    auto const copy = ORVANE_TRY(make_copy(record, paths, seams));
    auto const backup = name_copy(copy, paths.wanted, seams);
    auto const unchanged = check_unchanged(copy, paths.deleting);
    if (!backup) {
        // A copy unlike its listing may come of a source written meanwhile: the reason worth telling.
        return fail(unchanged ? backup.error() : unchanged.error());
    }
    if (!unchanged) {
        discard_backup(*backup, paths.copying);
        return fail(unchanged.error());
    }
    if (auto marked = rename_no_replace(paths.deleting, paths.removing); !marked) {
        // Left `.deleting`, the source would be copied once more by the next start.
        discard_backup(*backup, paths.copying);
        return fail(std::move(marked).error());
    }
    // On the disk before the unlisting: a power cut must not bring back the `.deleting` name over a source whose
    // removal began, which the next start would copy again, half gone.
    auto const folder = paths.removing.parent_path();
    if (auto flushed = flush_own_folder_to_disk(folder); !flushed) {
        if (rename_no_replace(paths.removing, paths.deleting))
            discard_backup(*backup, paths.copying);
        return fail(std::move(flushed).error());
    }
    if (seams.folder_flushed)
        seams.folder_flushed(folder);
    if (auto looked = last_look(copy, paths); !looked) {
        discard_copy(*backup);
        return fail(std::move(looked).error());
    }
    call_seam(seams.marked);
    return *backup;
}

Status remove_set_aside(fs::path const& removing, BackupMoveSeams const& seams)
{
    auto removed = remove_tree(removing, seams.entry_removed);
    warn_on_failure(removed, backups_log_target,
                    "a deleted folder whose copy is in backups was not removed; the next start removes it");
    return removed;
}

Result<fs::path> move_unlisted(HeldMoveRecord& record, MovePaths const& paths, BackupMoveSeams const& seams)
{
    // A link is not renamed into backups: one relative to its folder would lead elsewhere from there.
    if (!is_link(paths.deleting)) {
        ORVANE_TRY(ensure_renames_keep_files(record, paths, ProbeSite::Source));
        auto const listed = ORVANE_TRY(list_tree(paths.deleting, UnreadFolders::Listed));
        auto renamed = rename_to_backup_name(paths.deleting, paths.wanted);
        if (renamed) {
            // The source is unlisted already: a rename a power cut takes back leaves the `.deleting` entry, which
            // the next start moves again.
            warn_on_failure(flush_own_folder_to_disk(paths.wanted.parent_path()), backups_log_target,
                            "the backups folder was not flushed after a move");
            call_seam(seams.named);
            // The disk was seen to keep what a renamed folder holds, so the backup holds all the folder held as it
            // was renamed, and the thing is unlisted: what it lacks, another program took meanwhile. The move is
            // done; that is told, not undone.
            warn_on_failure(check_carried(*renamed, listed), backups_log_target,
                            "another program changed a deleted folder while it was moved into backups");
            return renamed;
        }
        // Another mount after all (a bind mount, an overlay): the copy crosses.
        if (renamed.error().os_error() != std::errc::cross_device_link)
            return renamed;
    }
    auto const backup = ORVANE_TRY(copy_and_mark(record, paths, seams));
    // Its backup is whole: what is left of the source waits for the next start (logged).
    (void)remove_set_aside(paths.removing, seams);
    return backup.path;
}

bool is_link(fs::path const& path)
{
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(path, ignored));
}

bool exists_as_name(fs::path const& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

bool nothing_left(MoveRecord const& record, MovePaths const& paths)
{
    return !exists_as_name(paths.deleting) && !exists_as_name(paths.removing)
        && !recorded_probe(record, paths, ProbeSite::Source) && !recorded_probe(record, paths, ProbeSite::Backups)
        && !recorded_copy(record, paths);
}

} // namespace orvane::core
