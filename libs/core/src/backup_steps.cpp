#include "backup_steps.hpp"

#include "backup_names.hpp"
#include "disk_sync.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_copy.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <system_error>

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

bool is_link(fs::path const& path)
{
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(path, ignored));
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

Status make_link(fs::path const& target, fs::path const& link)
{
    if (::symlink(target.c_str(), link.c_str()) == 0)
        return {};
    if (errno == EEXIST)
        return fail(CoreError::already_exists(link.string()));
    return fail(io_error(link));
}

Status make_folder(fs::path const& folder)
{
    if (::mkdir(folder.c_str(), 0777) == 0)
        return {};
    if (errno == EEXIST)
        return fail(CoreError::already_exists(folder.string()));
    return fail(io_error(folder));
}

// FAT and exFAT hold no links.
bool refuses_links(CoreError const& error)
{
    return error.os_error() == std::errc::operation_not_permitted
        || error.os_error() == std::errc::operation_not_supported;
}

// The copy of `set_aside` under a fresh `.copying` name in the folder of `wanted`, whole and flushed; on a failure
// nothing of it is left.
Result<fs::path> make_copy(fs::path const& set_aside, fs::path const& wanted, BackupMoveSeams const& seams)
{
    auto const folder = wanted.parent_path();
    auto const wanted_name = wanted.filename().string();
    auto const name_for = [&](std::string_view token) { return copying_file_name(wanted_name, token); };
    if (is_link(set_aside)) {
        // The player's files stay where the link leads, and the backup leads there too, from wherever it lies.
        std::error_code error;
        auto const target = fs::canonical(set_aside, error);
        if (error)
            return fail(CoreError::io(set_aside, error));
        auto linked = take_fresh_name(folder, name_for, [&](fs::path const& link) { return make_link(target, link); });
        if (linked || !refuses_links(linked.error()))
            return linked;
    }
    auto const copying = ORVANE_TRY(take_fresh_name(folder, name_for, make_folder));
    if (auto copied = copy_dir_recursive(set_aside, copying, { FlushToDisk::Yes, seams.file_copied }); !copied) {
        discard_copy(copying);
        return fail(std::move(copied).error());
    }
    return copying;
}

// The whole copy given its backup name, which reaches the disk before the source may go.
Result<fs::path> name_copy(fs::path const& copying, fs::path const& wanted)
{
    auto named = rename_to_backup_name(copying, wanted);
    if (!named) {
        discard_copy(copying);
        return named;
    }
    if (auto flushed = flush_to_disk(wanted.parent_path()); !flushed) {
        discard_copy(*named);
        return fail(std::move(flushed).error());
    }
    return named;
}

Result<fs::path> mark_copied(fs::path const& set_aside)
{
    auto name = parse_set_aside_name(set_aside.filename().string());
    if (!name)
        return fail(CoreError::invalid_input(fmt::format("{} is not set aside for a move", set_aside.string())));
    name->stage = SetAsideStage::Removing;
    auto removing = set_aside.parent_path() / set_aside_file_name(*name);
    ORVANE_TRY(rename_no_replace(set_aside, removing));
    return removing;
}

} // namespace

void discard_copy(fs::path const& copy)
{
    warn_on_failure(remove_tree(copy), backups_log_target, "a copy made for a move into backups was not removed");
}

Result<fs::path> set_aside(fs::path const& source)
{
    auto const name = source.filename().string();
    if (name.empty())
        return fail(CoreError::invalid_input(fmt::format("{} names no folder to move", source.string())));
    auto const name_for = [&](std::string_view token) {
        return set_aside_file_name({ name, SetAsideStage::Deleting, std::string(token) });
    };
    return take_fresh_name(source.parent_path(), name_for,
                           [&](fs::path const& candidate) { return rename_no_replace(source, candidate); });
}

void give_name_back(fs::path const& set_aside, fs::path const& source)
{
    warn_on_failure(rename_no_replace(set_aside, source), backups_log_target,
                    "a folder set aside for a move into backups did not get its name back; the next start gives it");
}

bool on_one_mount(fs::path const& from_folder, fs::path const& to_folder)
{
    struct statx from { };
    struct statx to { };
    // Unknown counts as apart: the copy works wherever the rename would.
    if (::statx(AT_FDCWD, from_folder.c_str(), 0, STATX_MNT_ID, &from) != 0
        || ::statx(AT_FDCWD, to_folder.c_str(), 0, STATX_MNT_ID, &to) != 0)
        return false;
    // One device can show at two mounts (a bind mount), and a rename between them fails: the mount tells them
    // apart where the kernel reports it (5.8 on).
    if ((from.stx_mask & to.stx_mask & STATX_MNT_ID) != 0)
        return from.stx_mnt_id == to.stx_mnt_id;
    return from.stx_dev_major == to.stx_dev_major && from.stx_dev_minor == to.stx_dev_minor;
}

Result<CopiedEntry> copy_and_mark(fs::path const& set_aside, fs::path const& wanted, BackupMoveSeams const& seams)
{
    auto const copying = ORVANE_TRY(make_copy(set_aside, wanted, seams));
    auto const backup = ORVANE_TRY(name_copy(copying, wanted));
    call_seam(seams.named);
    auto removing = mark_copied(set_aside);
    if (!removing) {
        // Left `.deleting`, the entry would be copied once more by the next start.
        discard_copy(backup);
        return fail(std::move(removing).error());
    }
    call_seam(seams.marked);
    return CopiedEntry { backup, std::move(*removing) };
}

void remove_set_aside(fs::path const& removing, BackupMoveSeams const& seams)
{
    warn_on_failure(remove_tree(removing, seams.entry_removed), backups_log_target,
                    "a deleted folder whose copy is in backups was not removed; the next start removes it");
}

Result<fs::path> move_unlisted(fs::path const& set_aside, fs::path const& wanted, BackupMoveSeams const& seams)
{
    // A link is not renamed into backups: one relative to its folder would lead elsewhere from there.
    if (!is_link(set_aside)) {
        auto renamed = rename_to_backup_name(set_aside, wanted);
        if (renamed) {
            // The source is unlisted already: a rename a power cut takes back leaves the `.deleting` entry, which
            // the next start moves again.
            warn_on_failure(flush_to_disk(wanted.parent_path()), backups_log_target,
                            "the backups folder was not flushed after a move");
            call_seam(seams.named);
            return renamed;
        }
        // Another mount after all (a bind mount, an overlay): the copy crosses.
        if (renamed.error().os_error() != std::errc::cross_device_link)
            return renamed;
    }
    auto const copied = ORVANE_TRY(copy_and_mark(set_aside, wanted, seams));
    remove_set_aside(copied.removing, seams);
    return copied.backup;
}

} // namespace orvane::core
