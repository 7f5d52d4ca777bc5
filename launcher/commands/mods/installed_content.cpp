/*
 * Lists, removes and adds an instance's content files, working on both its folders and its
 * database rows. A listing starts from the rows, looks up the file of each, then adds what the
 * folders hold beyond them. A removal moves the file to a backup folder before its row goes, and
 * an addition copies the file in before its row is written, so a failed move or copy leaves the
 * table as it was. A file can stand under its plain name or with the disabled suffix; lookups try
 * the plain name first, and rows store the plain name.
 */
#include "commands/mods/mods_commands.hpp"

#include "operations/content_toggle_change.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

constexpr std::string_view disabled_suffix = ".disabled";
// Far beyond the removals of one second; a folder full of planted names ends here instead of looping.
constexpr int max_backup_counter = 10'000;

// Follows links, and reads a failed lookup as no file instead of throwing.
bool regular_file_at(fs::path const& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Looks at the name itself and does not follow a link, so a link whose target is gone still counts
// as occupying the name.
bool exists_any(fs::path const& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

std::uint64_t file_size_or_zero(fs::path const& path)
{
    std::error_code error;
    auto const size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Joins a row with what is on disk. The disk decides: a row marked enabled whose file exists only
// in the disabled form is listed as present and not enabled. The row's own flag counts only when
// neither form is there, and the size is then 0. With both forms there, the plain one wins.
InstalledMod listed_row(db::InstanceRow const& instance, db::ModRow const& row, mods::ContentKind kind)
{
    auto const path = mods::content_file_path(instance, kind, row.filename);
    auto const disabled = mods::disabled_file_path(instance, kind, row.filename);
    bool const enabled_form = regular_file_at(path);
    bool const disabled_form = !enabled_form && regular_file_at(disabled);
    bool const present = enabled_form || disabled_form;
    return { row.filename,
             std::string(mods::content_folder_name(kind)),
             row.source,
             row.project_id,
             row.version_id,
             row.version_number,
             row.sha1,
             row.verified,
             present ? enabled_form : row.enabled,
             present,
             row.installed_at,
             enabled_form ? file_size_or_zero(path) : disabled_form ? file_size_or_zero(disabled) : 0 };
}

// The files of one kind's folder that no row accounts for.
void add_unrecorded_files(db::InstanceRow const& instance, mods::ContentKind kind,
                          std::set<std::pair<std::string, std::string>> const& recorded,
                          std::vector<InstalledMod>& listed)
{
    auto const folder_name = std::string(mods::content_folder_name(kind));
    // By name, so a file and its disabled twin always list in the same order.
    std::vector<std::pair<std::string, std::uint64_t>> files;
    // A folder that cannot be read further ends its own part of the listing with what was read; the iterator's
    // throwing increment would end the whole listing.
    std::error_code error;
    // A folder that does not exist sets the error at once, so the loop body never runs and the
    // kind adds nothing.
    for (fs::directory_iterator it(fs::path(instance.dir) / folder_name, error), end; !error && it != end;
         it.increment(error)) {
        // Errors of a single entry are kept apart from the iterator's own, so one unreadable entry
        // is skipped or listed with size 0 while the walk goes on.
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error) || entry_error)
            continue;
        auto const size = it->file_size(entry_error);
        files.emplace_back(it->path().filename().string(), entry_error ? 0 : size);
    }
    std::ranges::sort(files);
    for (auto const& [name, size] : files) {
        // Hidden files are left out, and so are names that are not valid UTF-8.
        if (!core::is_valid_utf8(name) || name.starts_with('.'))
            continue;
        // The suffix is 9 characters long, so "a.jar.disabled" with its 14 becomes "a.jar".
        // Comparing the stripped name with the recorded ones keeps the disabled form of a recorded
        // file from being listed a second time.
        bool const disabled = name.ends_with(disabled_suffix) && name.size() > disabled_suffix.size();
        auto file_name = disabled ? name.substr(0, name.size() - disabled_suffix.size()) : name;
        if (recorded.contains({ folder_name, file_name }))
            continue;
        listed.push_back({ std::move(file_name), folder_name, "unknown", std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, false, !disabled, true, std::nullopt, size });
    }
}

// In UTC: fmt writes a time_point in the machine's own zone.
std::string backup_stamp(std::chrono::system_clock::time_point instant)
{
    return fmt::format("{:%Y%m%d-%H%M%S}", fmt::gmtime(std::chrono::system_clock::to_time_t(instant)));
}

// A copy to another disk writes "<backup>.XXXXXX.tmp" beside `backup` first: a failure there names the backup
// folder, where the player can make room, and not a name of the launcher's own.
CoreError naming_backup_folder(CoreError error, fs::path const& backup)
{
    // The mark is 11 characters: a dot, six varying ones and ".tmp". For a backup named "S-a.jar"
    // (7 characters) the temporary's name therefore has 18, starts with "S-a.jar." and ends with
    // ".tmp". An error that differs in folder, length, start, end or kind is passed on unchanged.
    constexpr std::size_t temporary_mark_length = std::string_view(".XXXXXX.tmp").size();
    auto const file_name = error.path().filename().string();
    auto const own = backup.filename().string();
    bool const is_own_temporary = error.kind() == core::ErrorKind::Io
        && error.path().parent_path() == backup.parent_path() && file_name.size() == own.size() + temporary_mark_length && file_name.starts_with(own + ".")
        && file_name.ends_with(".tmp");
    // The system's error code is kept; only the path in the message changes.
    return is_own_temporary ? CoreError::io(backup.parent_path(), error.os_error()) : std::move(error);
}

// Takes the first free backup name in one step: a name taken meanwhile is never overwritten.
Result<fs::path> move_to_backup(fs::path const& source, fs::path const& folder, std::string_view stamp,
                                std::string_view file_name)
{
    // The names tried are "<stamp>-a.jar", then "<stamp>-1-a.jar", "<stamp>-2-a.jar" and so on, so
    // files of one name removed within the same second each get a backup of their own.
    for (int counter = 0; counter <= max_backup_counter; ++counter) {
        auto const candidate = folder
            / (counter == 0 ? fmt::format("{}-{}", stamp, file_name) : fmt::format("{}-{}-{}", stamp, counter, file_name));
        auto moved = core::move_file_no_replace(source, candidate);
        if (moved)
            return candidate;
        // Only a taken name is worth another try; any other failure would meet the next name as
        // well, so it ends the search.
        if (moved.error().kind() != core::ErrorKind::AlreadyExists)
            return fail(naming_backup_folder(std::move(moved).error(), candidate));
    }
    return fail(CoreError::already_exists((folder / fmt::format("{}-{}", stamp, file_name)).string()));
}

// The added file's record; none when a file of that name is already in the folder.
Result<std::optional<InstalledMod>> add_one_file(AppState& state, db::InstanceRow const& instance,
                                                 mods::ContentKind kind, std::string const& source_text)
{
    fs::path const source(source_text);
    auto const file_name = source.filename().string();
    // A path that ends in a separator has an empty file name and is refused here. The name checks
    // all come before the first look at the disk.
    if (file_name.empty() || !core::is_valid_utf8(file_name))
        return fail(CoreError::invalid_input(fmt::format("{} has no usable file name", core::utf8_lossy(source_text))));
    ORVANE_TRY(mods::validate_content_file_name(file_name));
    if (!mods::has_content_ending(kind, file_name))
        return fail(CoreError::invalid_input(
            fmt::format("{} is not {}", file_name, mods::content_kind_description(kind))));
    if (!regular_file_at(source))
        return fail(CoreError::not_found(core::utf8_lossy(source_text)));

    auto const destination = mods::content_file_path(instance, kind, file_name);
    // Either form blocks the copy: adding "a.jar" beside an existing "a.jar.disabled" would leave
    // two forms of one file.
    if (exists_any(destination) || exists_any(mods::disabled_file_path(instance, kind, file_name)))
        return std::nullopt;
    // Through a temporary sibling: a failed copy leaves no half jar for the game to load, and a disk that keeps no
    // modes (FAT, exFAT) is no failure.
    if (auto copied = core::copy_file_no_replace(source, destination); !copied) {
        // The file can appear between the check above and the copy; that is reported as already
        // there too, not as a failure.
        if (copied.error().kind() == core::ErrorKind::AlreadyExists)
            return std::nullopt;
        return fail(std::move(copied).error());
    }

    // The digest is taken from the copy in the instance. If it cannot be read, the file is still
    // added and its row simply has no SHA-1. The row is marked unverified in both cases, as there
    // is no published digest to compare with.
    auto const sha1 = core::sha1_file_hex(destination);
    auto const now = core::now_rfc3339();
    db::ModRow const row { fmt::format("{}:local:{}", instance.id, file_name),
                           instance.id,
                           file_name,
                           std::string(mods::content_folder_name(kind)),
                           "local",
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           sha1 ? std::optional(*sha1) : std::nullopt,
                           false,
                           true,
                           now };
    ORVANE_TRY(state.db.upsert_mod(row));
    return InstalledMod { file_name, row.kind, "local", std::nullopt, std::nullopt, std::nullopt, row.sha1, false,
                          true, true, now, file_size_or_zero(destination) };
}

} // namespace

// Builds the listing in two passes, rows first and folders second; the set of recorded names
// filled by the first tells the second what to leave out.
Result<std::vector<InstalledMod>> list_content_files(AppState& state, db::InstanceRow const& instance)
{
    auto const rows = ORVANE_TRY(state.db.list_mods(instance.id));
    std::vector<InstalledMod> listed;
    std::set<std::pair<std::string, std::string>> recorded;
    for (auto const& row : rows) {
        // A row whose kind cannot be parsed is treated as a mod, so it still shows up in the
        // listing.
        auto const kind = mods::parse_content_kind(row.kind).value_or(mods::ContentKind::Mod);
        // The folder is part of the key because the same file name may stand in two kinds'
        // folders.
        recorded.emplace(std::string(mods::content_folder_name(kind)), row.filename);
        listed.push_back(listed_row(instance, row, kind));
    }
    for (auto const kind : mods::all_content_kinds)
        add_unrecorded_files(instance, kind, recorded, listed);
    // The sort has to be stable: an unrecorded "a.jar" and its "a.jar.disabled" carry the same
    // kind and file name here, and only the order in which they were added keeps the enabled one
    // first.
    std::ranges::stable_sort(listed, [](InstalledMod const& a, InstalledMod const& b) {
        return std::tie(a.kind, a.filename) < std::tie(b.kind, b.filename);
    });
    return listed;
}

Result<fs::path> remove_content_file(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind,
                                     std::string_view file_name, UtcClock const& now)
{
    // The name is checked before a path is built from it, since that path decides which file gets
    // moved.
    ORVANE_TRY(mods::validate_content_file_name(file_name));
    auto source = mods::content_file_path(instance, kind, file_name);
    if (!regular_file_at(source)) {
        source = mods::disabled_file_path(instance, kind, file_name);
        if (!regular_file_at(source))
            return fail(CoreError::not_found(fmt::format("{} on disk", file_name)));
    }
    // The instance id names a folder: only a single plain component may do so.
    auto const folder = ORVANE_TRY(core::safe_join(state.layout.backups_dir() / "mods", instance.id));
    ORVANE_TRY(core::create_own_folders(state.layout, folder));
    // The backup is named after the plain file name even when the disabled form is what was moved.
    // The clock is read once, so every name tried carries the same stamp.
    auto backup = ORVANE_TRY(move_to_backup(source, folder, backup_stamp(now()), file_name));

    // A file that was never recorded has no row; moving it away is then all there is to do.
    auto const row = ORVANE_TRY(find_installed_row(state, instance, kind, file_name));
    if (row)
        ORVANE_TRY(state.db.delete_mod(row->id));
    state.db.log_activity("info", "mods", fmt::format("removed {} from {}", file_name, instance.name),
                          core::utf8_lossy(backup.string()));
    return backup;
}

// Adds the paths in order. A name already in the folder is noted as skipped and the next path
// follows, but an error ends the call at that path, and the files added before it stay.
Result<ModInstallReport> add_local_content(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind,
                                           std::vector<std::string> const& paths)
{
    ORVANE_TRY(core::create_folders(fs::path(instance.dir) / mods::content_folder_name(kind)));
    ModInstallReport report;
    for (auto const& path : paths) {
        auto added = ORVANE_TRY(add_one_file(state, instance, kind, path));
        if (added)
            report.installed.push_back(std::move(*added));
        else
            report.skipped.push_back(fmt::format("{} is already in {}", fs::path(path).filename().string(),
                                                 mods::content_folder_name(kind)));
    }
    if (!report.installed.empty())
        state.db.log_activity("info", "mods",
                              fmt::format("added {} file(s) to {}", report.installed.size(), instance.name),
                              mods::content_folder_name(kind));
    return report;
}

} // namespace orvane::launcher
