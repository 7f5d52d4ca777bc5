#include "commands/backup_move_failure.hpp"

#include <orvane/core/backup_move_errors.hpp>
#include <orvane/core/walk_errors.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <system_error>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

using Values = std::map<std::string, std::string, std::less<>>;

constexpr std::uint64_t bytes_per_mb = 1024 * 1024;
constexpr std::size_t move_token_length = 6; // The random letters or digits every name of one move carries.

std::string shown(fs::path const& path)
{
    return core::utf8_lossy(path.string());
}

// The part of `path` below `folder`, compared by components; nothing when it does not lie there.
std::optional<fs::path> part_below(fs::path const& path, fs::path const& folder)
{
    auto const [in_folder, in_path] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    if (in_folder != folder.end())
        return std::nullopt;
    fs::path rest;
    for (auto part = in_path; part != path.end(); ++part)
        rest /= *part;
    return rest;
}

bool is_move_token(std::string_view text)
{
    return text.size() == move_token_length
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The name `file_name` stands for when it is `.<name>.<word>-XXXXXX` with one of `words`.
std::optional<std::string_view> name_under_way(std::string_view file_name,
                                               std::initializer_list<std::string_view> words)
{
    if (!file_name.starts_with('.') || file_name.size() <= move_token_length
        || !is_move_token(file_name.substr(file_name.size() - move_token_length)))
        return std::nullopt;
    auto const marked = file_name.substr(1, file_name.size() - 1 - move_token_length);
    for (auto const word : words) {
        auto const mark = fmt::format(".{}-", word);
        if (marked.size() > mark.size() && marked.ends_with(mark))
            return marked.substr(0, marked.size() - mark.size());
    }
    return std::nullopt;
}

// `rest` with its first component put back by `plain`, when that component is a name of the move's.
std::optional<fs::path> first_named_back(fs::path const& rest, auto const& plain)
{
    if (rest.empty())
        return std::nullopt;
    auto part = rest.begin();
    auto const first = part->string();
    auto const named = plain(first);
    if (!named)
        return std::nullopt;
    fs::path back { std::string(*named) };
    for (++part; part != rest.end(); ++part)
        back /= *part;
    return back;
}

// A used-up disk quota, which std::errc has no name for.
bool is_quota_used_up(std::error_code const& error)
{
    return error == std::error_condition(EDQUOT, std::generic_category());
}

// Whole MB, what is needed rounded up and what is free rounded down, as require_free_space says them.
std::string megabytes_needed(std::uint64_t bytes)
{
    return fmt::format("{} MB", (bytes + bytes_per_mb - 1) / bytes_per_mb);
}

std::string megabytes_free(std::uint64_t bytes)
{
    return fmt::format("{} MB", bytes / bytes_per_mb);
}

// Whether `path` lies in the copy a move makes on another disk (`.<wanted>.copying-XXXXXX` right in the backups
// folder). Only a copy takes room for the thing's files there: a rename carries them, and a full disk refuses no
// more than the few entries the move makes for itself (the backups folder, the folder it tries a rename in).
bool lies_in_copy(fs::path const& path, BackupMoveSubject const& subject)
{
    auto const rest = part_below(path, subject.backups);
    return rest && !rest->empty() && name_under_way(rest->begin()->string(), { "copying" });
}

CommandError full_disk(BackupMoveSubject const& subject, fs::path const& failed, Values values, std::string detail,
                       core::DiskRoomProbe const& probe)
{
    auto const backups = shown(subject.backups);
    std::string message = fmt::format("{} does not fit in {}: the disk is full", subject.name, backups);
    if (!lies_in_copy(failed, subject))
        return { "backup_disk_full", std::move(message), std::move(detail), std::move(values) };
    auto const room = probe(subject.backups);
    // The move has given the folder back by now: it is measured where the player keeps it, and a link the player
    // placed by what it leads to.
    std::error_code error;
    auto const measured = fs::canonical(subject.folder, error);
    std::optional<core::TreeRoom> needed;
    if (room && !error)
        if (auto tree = core::room_for_tree(measured, room->block_bytes))
            needed = *tree;
    if (room && needed) {
        if (room->free_entries && needed->entries > *room->free_entries) {
            values.emplace("neededFiles", std::to_string(needed->entries));
            values.emplace("freeFiles", std::to_string(*room->free_entries));
            message = fmt::format("{} does not fit in {}: it holds {} files and folders, the disk has room for {}",
                                  subject.name, backups, needed->entries, *room->free_entries);
        } else {
            values.emplace("neededBytes", std::to_string(needed->bytes));
            values.emplace("freeBytes", std::to_string(room->free_bytes));
            message = fmt::format("{} does not fit in {}: it needs {}, {} free", subject.name, backups,
                                  megabytes_needed(needed->bytes), megabytes_free(room->free_bytes));
        }
    }
    return { "backup_disk_full", std::move(message), std::move(detail), std::move(values) };
}

// An entry of the thing as its folder names it ("saves/level.dat"), or as it is where it lies elsewhere.
std::string named_inside(fs::path const& path, BackupMoveSubject const& subject)
{
    auto const inside = part_below(path, subject.folder);
    return inside && !inside->empty() ? core::utf8_lossy(inside->generic_string()) : shown(path);
}

// The link as the thing's folder names it ("saves"), and where it leads; nothing when it cannot be read again.
std::optional<CommandError> link_refused(BackupMoveSubject const& subject, fs::path const& link, Values values,
                                         std::string detail)
{
    std::error_code error;
    auto const target = fs::read_symlink(link, error);
    if (error)
        return std::nullopt;
    auto const named = named_inside(link, subject);
    auto const leads_to = shown(target);
    auto message = fmt::format("{} could not be moved into {}: that disk cannot hold links, and {} is a link to {}",
                               subject.name, shown(subject.backups), named, leads_to);
    values.emplace("link", named);
    values.emplace("linkTarget", leads_to);
    return CommandError { "backup_disk_holds_no_links", std::move(message), std::move(detail), std::move(values) };
}

// Whether `path` lies where the backups go or on their disk (their mount, as a rename sees it): a disk that has no
// room for what a move makes beside the thing's files (the folder it tries a rename in, its record) is the backup's
// disk when it is that one. A disk full elsewhere (the data folder's own on another disk) is no lack of room for the
// backup.
bool on_backups_disk(fs::path const& path, BackupMoveSubject const& subject)
{
    if (part_below(path, subject.backups))
        return true;
    // The failed path may name what could not be made: its nearest folder that stands.
    auto folder = path;
    std::error_code error;
    while (!fs::is_directory(folder, error) && folder.has_relative_path())
        folder = folder.parent_path();
    return fs::is_directory(folder, error) && core::on_one_mount(folder, subject.backups);
}

} // namespace

fs::path path_shown_to_player(fs::path const& path, BackupMoveSubject const& subject)
{
    if (part_below(path, subject.move_records))
        return subject.move_records.parent_path();
    auto const own_name = subject.folder.filename().string();
    auto const set_aside = [&](std::string_view name) -> std::optional<std::string_view> {
        auto const stands_for = name_under_way(name, { "deleting", "removing" });
        return stands_for == own_name ? stands_for : std::nullopt;
    };
    if (auto const rest = part_below(path, subject.folder.parent_path()))
        if (auto const back = first_named_back(*rest, set_aside))
            return subject.folder.parent_path() / *back;
    auto const copying = [](std::string_view name) { return name_under_way(name, { "copying" }); };
    if (auto const rest = part_below(path, subject.backups))
        if (auto const back = first_named_back(*rest, copying))
            return subject.backups / *back;
    return path;
}

CommandError backup_move_failure(core::CoreError const& error, BackupMoveSubject const& subject,
                                 core::DiskRoomProbe const& probe)
{
    if (error.kind() != core::ErrorKind::Io)
        return command_error_from_core(error);
    auto const backups = shown(subject.backups);
    Values values { { "name", subject.name }, { "backupFolder", backups } };
    auto const cause = error.os_error();
    if (subject.unlisted) {
        // Its files are nowhere the player looks: the answer names where they are, as they are named there.
        auto const waiting = shown(error.path());
        values.emplace("waitingFolder", waiting);
        return { "delete_unfinished",
                 fmt::format("{} is no longer listed; its files wait in {} and the next start moves them into {}",
                             subject.name, waiting, backups),
                 error.message(), std::move(values) };
    }
    auto const path = path_shown_to_player(error.path(), subject);
    auto detail = core::CoreError::io(path, cause).message();
    auto const not_moved = fmt::format("{} could not be moved into {}", subject.name, backups);

    if (cause == core::BackupMoveErrc::SourceChanged) {
        return { "backup_source_changed", not_moved + ": another program is writing in it", std::move(detail),
                 std::move(values) };
    }
    if (cause == core::BackupMoveErrc::RenameLosesFiles) {
        // The move names the folder it tried a rename in: the player's folders, or the backups.
        auto const disk = shown(path);
        values.emplace("diskFolder", disk);
        return { "backup_disk_loses_files",
                 fmt::format("{}: the disk at {} loses what a renamed folder holds, and nothing was renamed",
                             not_moved, disk),
                 std::move(detail), std::move(values) };
    }
    if (cause == core::BackupMoveErrc::NotRemovable) {
        // The player removes it or makes it theirs (it came of a run as another user, or a mark): named as found.
        auto const entry = named_inside(path, subject);
        values.emplace("entry", entry);
        return { "backup_source_not_removable",
                 fmt::format("{}: you may not remove {} (another user's, or marked unchangeable), so it would stay "
                             "behind after the copy",
                             not_moved, entry),
                 std::move(detail), std::move(values) };
    }
    if (cause == core::WalkErrc::OtherFileSystem) {
        // Not the player's to remove, nor to carry: another disk or a shared folder mounted into the thing.
        auto const mount_point = named_inside(path, subject);
        values.emplace("mountPoint", mount_point);
        return { "backup_source_holds_mount",
                 fmt::format("{}: another file system is mounted at {}, and its files are not part of it", not_moved,
                             mount_point),
                 std::move(detail), std::move(values) };
    }
    if (cause == core::WalkErrc::FolderIsMountPoint) {
        // A rename cannot take a mount point off its mount, and a copy would leave it behind, its files emptied.
        return { "backup_source_is_mount_point",
                 fmt::format("{}: its folder is itself a mount point, and a mounted folder cannot be moved", not_moved),
                 std::move(detail), std::move(values) };
    }
    if (cause == core::WalkErrc::MountTableUnreadable)
        return command_error_from_core(error);
    if (cause == core::BackupMoveErrc::DiskHoldsNoLinks) {
        if (auto refused = link_refused(subject, path, values, detail))
            return std::move(*refused);
    }
    if (on_backups_disk(error.path(), subject)) {
        if (cause == std::errc::no_space_on_device)
            return full_disk(subject, error.path(), std::move(values), std::move(detail), probe);
        // The disk's free space says nothing of what a quota leaves.
        if (is_quota_used_up(cause))
            return { "backup_quota_exceeded",
                     fmt::format("{} does not fit in {}: the disk quota there is used up", subject.name, backups),
                     std::move(detail), std::move(values) };
    }
    return { "backup_failed", not_moved, std::move(detail), std::move(values) };
}

} // namespace orvane::launcher
