/*
 * Packs a server's world folders and a few of its top-level settings files into one zip.
 * backup_world checks the names and folders, builds the complete list of paths relative to the
 * server folder, and then creates the archive and packs that list in order. Links are refused
 * while listing and again while packing, since the disk can change in between. One Counters value
 * runs through the packing, so the total size limit spans the whole archive. Errors travel back as
 * return values, and the first one ends the backup.
 */
#include <orvane/servers/world_backup.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/zip/zip_writer.hpp>
#include <orvane/servers/server_properties.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

namespace orvane::servers {

namespace fs = std::filesystem;

namespace {

// Counts decoded characters, not bytes. Each one adds a single ASCII byte to the file name, so the
// world part stays within 48 bytes.
constexpr std::size_t world_name_characters = 48;
// Each of these is optional. They follow the world folders in the archive, in this order.
constexpr std::array<std::string_view, 5> top_files {
    "server.properties", "whitelist.json", "ops.json", "banned-ips.json", "banned-players.json",
};
// Shared by the check made before reading and by the writer's own limit, so both report the same
// text.
constexpr std::string_view over_limit = "the backup expands beyond the size limit";

core::CoreError linked_path(fs::path const& path)
{
    return core::CoreError::invalid_input(fmt::format("backup cannot follow the linked path {}", path.string()));
}

// Only ASCII passes, which lets backup_file_name narrow an allowed character to char without loss.
bool allowed_in_name(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-';
}

struct Counters {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Checks the file now, so a link, a folder or a file past the limits is refused before anything is read; the writer
// opens it again without following a link when it reads it, and stops once it grows past what is left.
Status add_backup_file(zip::ZipWriter& archive, fs::path const& file, std::string const& entry,
                       BackupLimits const& limits, Counters& counters)
{
    std::error_code error;
    // symlink_status describes a link itself, where status would report on the link's target and
    // hide it.
    auto const status = fs::symlink_status(file, error);
    if (error)
        return fail(core::CoreError::io(file, error));
    if (fs::is_symlink(status))
        return fail(linked_path(file));
    if (fs::is_directory(status))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a backup file", file.string())));
    // Catches what is neither link, folder nor regular file, such as a pipe, socket or device. The
    // listing lets these through, so this is where they stop.
    if (!fs::is_regular_file(status))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a backup file", file.string())));
    auto const size = fs::file_size(file, error);
    if (error)
        return fail(core::CoreError::io(file, error));
    if (size > limits.max_file_bytes)
        return fail(core::CoreError::invalid_input(fmt::format("{} is too large to back up", file.string())));
    // The inner min keeps the unsigned subtraction from wrapping. With a total limit of 100 and 60
    // bytes counted, 40 are left, and a file of 41 is refused.
    auto const left = limits.max_total_bytes - std::min(limits.max_total_bytes, counters.bytes);
    if (size > left)
        return fail(core::CoreError::invalid_input(std::string(over_limit)));
    // The writer gets the smaller of the two limits: with 50 allowed per file and 40 left in
    // total, it may read 40.
    ORVANE_TRY(archive.add_unlinked_file(entry, file, std::min(limits.max_file_bytes, left), std::string(over_limit)));
    counters.files += 1;
    counters.bytes += size;
    return {};
}

std::string entry_name(fs::path const& relative)
{
    std::string name = relative.generic_string();
    // On Linux a backslash is an ordinary character that generic_string keeps, so it is turned
    // into the forward slash that zip entries use.
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// What goes into the archive, in entry order, each path relative to the server folder.
using BackupList = std::vector<fs::path>;

Status add_to_list(BackupList& list, fs::path relative, BackupLimits const& limits)
{
    // Tested before adding: with max_files at 3, the third path is added at size 2 and the fourth
    // is refused at size 3.
    if (list.size() > limits.max_files - 1)
        return fail(core::CoreError::invalid_input("the backup has too many files"));
    list.push_back(std::move(relative));
    return {};
}

Status list_world_folder(BackupList& list, fs::path const& server_dir, fs::path const& world,
                         BackupLimits const& limits)
{
    // An explicit stack replaces recursion, so deeply nested folders do not use up the call stack.
    std::vector<fs::path> folders { world };
    while (!folders.empty()) {
        auto const folder = std::move(folders.back());
        folders.pop_back();
        // Looked at again when its turn comes, because a folder found earlier may since have
        // vanished or become a link.
        auto const kind = ORVANE_TRY(inspect_backup_path(folder));
        if (!kind || !fs::is_directory(*kind))
            return fail(core::CoreError::not_found(fmt::format("world folder {}", folder.string())));
        std::error_code error;
        fs::directory_iterator listing(folder, error);
        if (error)
            return fail(core::CoreError::io(folder, error));
        // increment reports a read error through the code instead of throwing, and it also turns
        // the iterator into the end. The check after the loop is what tells a failed listing from
        // a finished one.
        for (auto const end = fs::directory_iterator(); listing != end; listing.increment(error)) {
            auto const& item = *listing;
            auto const status = item.symlink_status(error);
            if (error)
                return fail(core::CoreError::io(folder, error));
            if (fs::is_symlink(status))
                return fail(linked_path(item.path()));
            // Folders are walked but not listed, so an empty one leaves no entry in the archive.
            if (fs::is_directory(status)) {
                folders.push_back(item.path());
                continue;
            }
            // Skipped only directly inside the world folder. A file of that name deeper down is
            // packed like any other.
            if (folder == world && item.path().filename() == "session.lock")
                continue;
            // Works on the text of the paths alone: /srv/world/level.dat against /srv gives
            // world/level.dat. An empty result or a leading ".." means the item does not lie below
            // the server folder.
            auto relative = item.path().lexically_relative(server_dir);
            if (relative.empty() || *relative.begin() == "..")
                return fail(core::CoreError::path_traversal(item.path().string()));
            ORVANE_TRY(add_to_list(list, std::move(relative), limits));
        }
        if (error)
            return fail(core::CoreError::io(folder, error));
    }
    return {};
}

// The whole list comes before the first byte is packed, so a world with too many files, a link or an empty world
// folder is refused at once rather than after packing everything before it.
Result<BackupList> list_backup_files(fs::path const& server_dir, std::vector<fs::path> const& worlds,
                                     BackupLimits const& limits)
{
    BackupList list;
    for (std::size_t index = 0; index < worlds.size(); ++index) {
        // The list is shared by the worlds, so only growth since this point shows that this world
        // added something. A world holding nothing but its session.lock counts as empty.
        auto const before = list.size();
        ORVANE_TRY(list_world_folder(list, server_dir, worlds[index], limits));
        // The Nether and End folders may be empty; the world itself must hold something.
        if (index == 0 && list.size() == before)
            return fail(core::CoreError::invalid_input(
                fmt::format("the world folder {} has no backup data", worlds[index].string())));
    }
    for (auto const name : top_files) {
        // A missing file is skipped, but a link under one of these names fails the whole backup.
        auto const kind = ORVANE_TRY(inspect_backup_path(server_dir / name));
        if (kind)
            ORVANE_TRY(add_to_list(list, fs::path(name), limits));
    }
    return list;
}

Result<Counters> write_backup_archive(zip::ZipWriter& archive, fs::path const& server_dir, BackupList const& list,
                                      BackupLimits const& limits)
{
    Counters counters;
    for (auto const& relative : list)
        ORVANE_TRY(add_backup_file(archive, server_dir / relative, entry_name(relative), limits, counters));
    // Finishing can fail too, so the counts are returned only once it has succeeded.
    ORVANE_TRY(archive.finish("could not finish the backup"));
    return counters;
}

} // namespace

std::string backup_stamp(std::chrono::system_clock::time_point now)
{
    // floor rounds down even before 1970, which keeps the milliseconds between 0 and 999. In UTC,
    // 1.007 seconds after the epoch gives 19700101-000001-007.
    auto const seconds = std::chrono::floor<std::chrono::seconds>(now);
    auto const millis = std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    return fmt::format("{:%Y%m%d-%H%M%S}-{:03}", fmt::gmtime(std::chrono::system_clock::to_time_t(seconds)), millis);
}

// Builds the name from the stamp and a cleaned world name: "My World!" becomes "My_World_", then
// "My_World" once trimmed.
std::string backup_file_name(std::string_view world_name, std::string_view stamp)
{
    std::string name;
    std::size_t offset = 0;
    for (std::size_t count = 0; offset < world_name.size() && count < world_name_characters; ++count) {
        std::size_t length = 0;
        bool valid = false;
        auto const c = core::decode_utf8(world_name, offset, length, valid);
        name += allowed_in_name(c) && valid ? static_cast<char>(c) : '_';
        // Moves on by at least one byte, so the loop ends even if the decoder reports a length of
        // zero.
        offset += std::max<std::size_t>(length, 1);
    }
    auto const first = name.find_first_not_of('_');
    // A name of underscores alone has no first position, and substr would throw on npos, so that
    // case gives an empty name and then "world". For "_a_b_" the positions are 1 and 3, which
    // keeps "a_b".
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('_') - first + 1);
    return fmt::format("{}-{}.zip", stamp, name.empty() ? "world" : name);
}

// Has three outcomes: an empty optional when nothing is there, an error for a link or an
// unreadable path, and otherwise the status. Callers decide whether absence matters.
Result<std::optional<fs::file_status>> inspect_backup_path(fs::path const& path)
{
    std::error_code error;
    auto const status = fs::symlink_status(path, error);
    // Comes before the error check because the library may set the error code for a missing path
    // as well.
    if (status.type() == fs::file_type::not_found)
        return std::optional<fs::file_status>();
    if (error)
        return fail(core::CoreError::io(path, error));
    if (fs::is_symlink(status))
        return fail(linked_path(path));
    return std::optional<fs::file_status>(status);
}

Result<minecraft::ArchiveSummary> backup_world(fs::path const& server_dir, std::string_view level_name,
                                               core::DataLayout const& layout, fs::path const& dest_dir,
                                               std::string_view stamp, BackupLimits const& limits)
{
    // The name is joined to the server folder below, so it has to pass before any path is built
    // from it.
    if (auto refusal = validate_world_folder_name(level_name))
        return fail(core::CoreError::invalid_input(std::move(*refusal)));
    auto const server = ORVANE_TRY(inspect_backup_path(server_dir));
    if (!server || !fs::is_directory(*server))
        return fail(core::CoreError::not_found(fmt::format("server folder {}", server_dir.string())));
    // The listing below follows every folder: another disk mounted in the world is not the server's to pack, and a
    // dead one would never answer it.
    ORVANE_TRY(core::refuse_mounts_below(server_dir));

    std::vector<fs::path> worlds;
    std::string const world_name(level_name);
    // The plain name must come first, because list_backup_files treats index 0 as the world that
    // may not be empty.
    for (auto const& suffix : { std::string(), std::string("_nether"), std::string("_the_end") }) {
        auto const candidate = server_dir / (world_name + suffix);
        auto const kind = ORVANE_TRY(inspect_backup_path(candidate));
        if (!kind) {
            if (suffix.empty())
                return fail(core::CoreError::not_found(
                    fmt::format("the world folder `{}` (the server may never have started)", world_name)));
            continue;
        }
        if (!fs::is_directory(*kind))
            return fail(core::CoreError::invalid_input(fmt::format("{} is not a world folder", candidate.string())));
        worlds.push_back(candidate);
    }

    // Comes after the world checks, so a missing world is reported before any destination folder
    // is made.
    ORVANE_TRY(core::create_own_folders(layout, dest_dir));
    auto const list = ORVANE_TRY(list_backup_files(server_dir, worlds, limits));
    auto const final_path = dest_dir / backup_file_name(world_name, stamp);
    // Made before any file is packed, so a destination that cannot be written fails first. A writer that fails
    // removes its own temporary file, and only that.
    auto archive = ORVANE_TRY(zip::ZipWriter::create(final_path));
    auto const written = ORVANE_TRY(write_backup_archive(archive, server_dir, list, limits));
    // The byte count is the size of the files before packing, not the size of the zip.
    return minecraft::ArchiveSummary { .path = core::utf8_lossy(final_path.string()), .files = written.files,
                                       .bytes = written.bytes };
}

} // namespace orvane::servers
