/*
 * Turns a move record's text into the full paths its move uses, and finds again on disk the
 * entries whose device and inode the record keeps. Folders and names are checked before any path
 * is built from them. The lookups then work on those built paths, and accept a name only while the
 * recorded numbers still match what stands there.
 */
#include "move_record.hpp"

#include "backup_names.hpp"

#include <fmt/format.h>

#include <initializer_list>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

bool is_one_component(std::string_view name)
{
    // A NUL would end the name early in a system call and so name another entry.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// The one of `own` (the data folder's own folders) that `relative`, a record's, names.
Result<fs::path> own_folder_named(DataLayout const& layout, std::string_view relative,
                                  std::initializer_list<fs::path> own)
{
    // Compared as text, without normalizing: with the root /d, the folder /d/x/y is named by "x/y"
    // but not by "x/./y".
    for (auto const& folder : own)
        if (folder.lexically_relative(layout.root).generic_string() == relative)
            return folder;
    return fail(CoreError::invalid_input(
        fmt::format("a move record names {}, which is no folder a move goes from or to", relative)));
}

// The entry at `path` when it is, as a name, the one `device` and `inode` identify.
std::optional<MadeEntry> entry_identified(fs::path const& path, std::optional<std::uint64_t> device,
                                          std::optional<std::uint64_t> inode)
{
    struct stat status { };
    // lstat looks at the name itself, so a link there is not taken for the entry it leads to. A
    // record without both numbers identifies nothing.
    if (!device || !inode || ::lstat(path.c_str(), &status) != 0 || status.st_dev != *device
        || status.st_ino != *inode)
        return std::nullopt;
    return MadeEntry { path, status.st_dev, status.st_ino };
}

} // namespace

// Needs no file to exist: record_move calls it before writing the record, to test whether these
// names are free.
Result<MovePaths> move_paths(DataLayout const& layout, MoveRecord const& record)
{
    if (!is_move_token(record.token) || !is_one_component(record.name) || !is_one_component(record.wanted))
        return fail(CoreError::invalid_input(fmt::format("the move record {} names no move", record.token)));
    auto const parent = ORVANE_TRY(own_folder_named(layout, record.parent,
                                                    { layout.instances_dir(), layout.servers_dir() }));
    auto const backups = ORVANE_TRY(own_folder_named(
        layout, record.backups, { layout.backups_dir() / "instances", layout.backups_dir() / "servers" }));
    return MovePaths {
        .source = parent / record.name,
        .deleting = parent / set_aside_file_name({ record.name, SetAsideStage::Deleting, record.token }),
        .removing = parent / set_aside_file_name({ record.name, SetAsideStage::Removing, record.token }),
        .copying = backups / copying_file_name(record.wanted, record.token),
        .wanted = backups / record.wanted,
        .probing = parent / probing_file_name(record.name, record.token),
        .backup_probing = backups / probing_file_name(record.wanted, record.token),
    };
}

std::optional<MadeEntry> recorded_copy(MoveRecord const& record, MovePaths const& paths)
{
    return entry_identified(paths.copying, record.copy_device, record.copy_inode);
}

std::optional<MadeEntry> recorded_probe(MoveRecord const& record, MovePaths const& paths, ProbeSite site)
{
    if (site == ProbeSite::Source)
        return entry_identified(paths.probing, record.probe_device, record.probe_inode);
    if (auto probe = entry_identified(paths.backup_probing, record.backup_probe_device, record.backup_probe_inode))
        return probe;
    // A probe recorded on the source side may stand under the backup name: with only probe numbers
    // 8 and 70 recorded, an entry 8 and 70 there is still found.
    return entry_identified(paths.backup_probing, record.probe_device, record.probe_inode);
}

} // namespace orvane::core
