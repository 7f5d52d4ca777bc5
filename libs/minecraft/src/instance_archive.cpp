/*
 * Packs an instance folder into a zip archive, reads such an archive's manifest, and builds a new
 * instance from one. Export writes a manifest drawn from the instance's configuration, then walks
 * the folder and adds its files. Import opens the archive, reads the manifest and weighs the
 * entries before it creates an instance folder, then unpacks into an unfinished folder that is
 * published under its id as the last change. The limits passed in cap the entry count, the
 * manifest size, and the bytes per entry and in total. A failure while the folder is being filled
 * removes it again.
 */
#include <orvane/minecraft/instance_archive.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/disk_space.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/folder_walk.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/tree_listing.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/zip/zip_reader.hpp>
#include <orvane/zip/zip_writer.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <vector>

namespace orvane::minecraft {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> skipped_folders { "logs", "crash-reports", "natives", ".cache" };
constexpr std::string_view config_entry = "instance.json";

// A failed call that left errno at zero is reported as EIO, so the code returned here never reads
// as success.
std::error_code os_error()
{
    return { errno != 0 ? errno : EIO, std::generic_category() };
}

bool is_skipped_folder(std::string_view name)
{
    return std::find(skipped_folders.begin(), skipped_folders.end(), name) != skipped_folders.end();
}

// The walk lists everything; a path under a skipped folder at any depth is left out with it.
bool under_skipped_folder(fs::path const& relative)
{
    // Only the parents are tested: "saves/logs/a.txt" is left out, while a plain file called
    // "logs" is kept. The skipped folder's own entry is dropped by add_instance_folder.
    auto const parent = relative.parent_path();
    return std::any_of(parent.begin(), parent.end(),
                       [](fs::path const& part) { return is_skipped_folder(part.string()); });
}

// Joins the parts with '/', so the relative path mods/a.jar becomes the entry "mods/a.jar".
std::string entry_name(fs::path const& relative)
{
    std::string name;
    for (auto const& part : relative) {
        if (!name.empty())
            name += '/';
        name += part.string();
    }
    return name;
}

Status add_file_entry(zip::ZipWriter& archive, fs::path const& file, std::string const& name, ArchiveSummary& counts)
{
    std::error_code error;
    auto const size = fs::file_size(file, error);
    if (error)
        return fail(core::CoreError::io(file, error));
    // Opened now so an unreadable file fails here, naming itself, rather than at the final write.
    errno = 0;
    // The descriptor only tests access and closes on return; the archive is given the path.
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
    core::UniqueFd const probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!probe.valid())
        return fail(core::CoreError::io(file, os_error()));
    ORVANE_TRY(archive.add_file(name, file));
    // Counted only once the archive has accepted the file, with the size read above. Folders and
    // the manifest do not enter the counts.
    counts.files += 1;
    counts.bytes += size;
    return {};
}

// Walks the instance and turns each item into an entry, or into an empty Status when it is to be
// left out.
Status add_instance_folder(zip::ZipWriter& archive, fs::path const& instance_dir, ArchiveSummary& counts)
{
    return core::walk_folder(instance_dir, [&](core::WalkEntry const& item) -> Status {
        if (under_skipped_folder(item.relative))
            return {};
        auto const own_name = item.relative.filename().string();
        auto const name = entry_name(item.relative);
        // A kept folder gets an entry of its own, so one with no files in it is still recorded in
        // the archive.
        if (item.kind == core::WalkEntryKind::Folder)
            return is_skipped_folder(own_name) ? Status {} : archive.add_folder(name);
        // The settings travel in the manifest instead, and import writes a fresh configuration
        // from it.
        if (own_name == config_entry || own_name.ends_with(".tmp"))
            return {};
        return add_file_entry(archive, item.path, name, counts);
    });
}

// The destination resolved as far as it exists; the export must not read its own output.
bool inside_instance(fs::path const& instance_dir, fs::path const& dest)
{
    std::error_code error;
    auto const root = fs::weakly_canonical(instance_dir, error);
    if (error)
        return false;
    // Made absolute first: weakly_canonical may leave a relative path relative when none of it
    // exists yet, and that could not be compared with the root.
    auto const target = fs::weakly_canonical(fs::absolute(dest, error), error);
    if (error)
        return false;
    return core::is_inside_dir(root, target);
}

// Carries over what describes the instance. The Java path, playtime, width and height stay behind,
// and import resets them.
ArchiveManifest export_manifest(InstanceConfig const& config, std::string_view app_version)
{
    return ArchiveManifest {
        .format = archive_format,
        .app_version = std::string(app_version),
        .exported_at = core::now_rfc3339(),
        .name = config.name,
        .mc_version = config.mc_version,
        .loader = std::string(loader_name(config.loader)),
        .loader_version = config.loader_version,
        .memory_mb = config.memory_mb,
        .jvm_args = config.jvm_args,
        .notes = config.notes,
    };
}

Result<zip::ZipReader> open_instance_archive(fs::path const& path, ArchiveLimits const& limits)
{
    // The entry count is checked here, before either caller asks for the list of entries, so
    // inspecting and importing share the same cap.
    auto archive = ORVANE_TRY(zip::ZipReader::open(path, fmt::format("{} is not a zip archive", path.string())));
    if (archive.entry_count() > limits.max_entries)
        return fail(core::CoreError::invalid_input(
            fmt::format("the archive has more than {} entries", limits.max_entries)));
    return archive;
}

Result<ArchiveManifest> read_archive_manifest(zip::ZipReader& archive, fs::path const& path,
                                              ArchiveLimits const& limits)
{
    // The first entry bearing either name decides the result. Names must match in full, so an
    // instance.json inside a subfolder is passed over.
    for (auto const& entry : ORVANE_TRY(archive.entries())) {
        auto const& name = entry.name;
        if (name != archive_manifest_entry && name != config_entry)
            continue;
        auto const bytes = archive.read_entry(entry.index, limits.max_manifest_bytes);
        if (!bytes)
            return fail(core::CoreError::io(path, std::make_error_code(std::errc::io_error)));
        // The reader is also given this limit; the check here makes an oversized manifest a
        // refusal before it is parsed.
        if (bytes->size() > limits.max_manifest_bytes)
            return fail(core::CoreError::invalid_input(
                fmt::format("the archive manifest exceeds the {} byte limit", limits.max_manifest_bytes)));
        if (name == archive_manifest_entry)
            return parse_archive_manifest(*bytes);
        auto const config = ORVANE_TRY(parse_instance_config(*bytes));
        // An archive holding a plain instance.json is described as if it had a manifest. It takes
        // the current format number, so it passes import's format check, and the instance's
        // creation time stands in for the export time.
        return ArchiveManifest {
            .format = archive_format,
            .app_version = "unknown",
            .exported_at = config.created_at,
            .name = config.name,
            .mc_version = config.mc_version,
            .loader = std::string(loader_name(config.loader)),
            .loader_version = config.loader_version,
            .memory_mb = config.memory_mb,
            .jvm_args = config.jvm_args,
            .notes = config.notes,
        };
    }
    return fail(core::CoreError::invalid_input(
        fmt::format("{} does not contain {}; it was probably not exported by this launcher", path.string(),
                    archive_manifest_entry)));
}

core::CoreError limit_exceeded(std::string const& name, std::uint64_t limit)
{
    return core::CoreError::invalid_input(
        fmt::format("{} exceeds the archive's remaining {} byte limit for this entry", name, limit));
}

// What is left for one more entry after `written` bytes.
std::uint64_t entry_limit(ArchiveLimits const& limits, std::uint64_t written)
{
    // Taking the smaller value first keeps the unsigned subtraction from wrapping. With a total of
    // 100 and an entry limit of 50, 70 written bytes leave 30, 20 leave 50, and 130 leave 0.
    auto const remaining = limits.max_total_bytes - std::min(written, limits.max_total_bytes);
    return std::min(remaining, limits.max_entry_bytes);
}

// The two description files are left out in whatever letter case, so an "Instance.JSON" in the
// archive is not unpacked beside the configuration import writes itself. Entries ending in '/' are
// folders and carry no bytes to unpack.
bool is_extracted(zip::ZipEntry const& entry)
{
    return !core::equals_ignoring_ascii_case(entry.name, archive_manifest_entry)
        && !core::equals_ignoring_ascii_case(entry.name, config_entry) && !entry.name.ends_with('/');
}

// The file entries, weighed by what they declare before anything is written: an archive past the limits, or
// larger than the disk can take, is refused whole.
Result<std::vector<zip::ZipEntry>> entries_to_extract(zip::ZipReader& archive, fs::path const& instances_dir,
                                                      ArchiveLimits const& limits)
{
    std::vector<zip::ZipEntry> files;
    std::uint64_t declared = 0;
    for (auto& entry : ORVANE_TRY(archive.entries())) {
        if (!is_extracted(entry))
            continue;
        // Named only by the refusal: the name itself would show reordered.
        if (core::has_bidi_control(entry.name))
            return fail(core::CoreError::invalid_input("file name contains bidirectional override characters"));
        // Each size is compared with what is left before it is added, so the sum stays within
        // max_total_bytes and cannot overflow. With a total of 100 and 60 already declared, an
        // entry of 41 is refused.
        auto const limit = entry_limit(limits, declared);
        if (entry.declared_size > limit)
            return fail(limit_exceeded(entry.name, limit));
        declared += entry.declared_size;
        files.push_back(std::move(entry));
    }
    // The folder is made first because the free space is then asked for at that path.
    ORVANE_TRY(core::create_folders(instances_dir));
    ORVANE_TRY(core::require_free_space(instances_dir, declared, limits.free_space));
    return files;
}

// Running totals of an extraction; bytes also sets the limit for the next entry.
struct Extracted {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// The copy holds each entry to what is left of the limits; the reader holds it to its declared size.
Result<Extracted> extract_archive_entries(zip::ZipReader& archive, std::vector<zip::ZipEntry> const& files,
                                          fs::path const& instance_dir, ArchiveLimits const& limits)
{
    Extracted done;
    for (auto const& entry : files) {
        // Measured from the bytes really written so far, not from the declared sizes that
        // entries_to_extract added up.
        auto const limit = entry_limit(limits, done.bytes);
        // Created new: a second entry of the same name, or one over a standard folder, cannot replace anything.
        auto const copied = ORVANE_TRY(
            archive.unpack_entry(entry.index, instance_dir, entry.name, limit, zip::ExistingFile::Refuse));
        if (copied > limit)
            return fail(limit_exceeded(entry.name, limit));
        done.bytes += copied;
        done.files += 1;
    }
    return done;
}

// A failed removal is only logged, so the caller still returns the error that made the import
// fail.
void remove_incomplete_instance(fs::path const& dir)
{
    if (auto const removed = core::remove_tree(dir); !removed)
        ORVANE_LOG_WARN("orvane_minecraft::archive", "could not remove the incomplete instance",
                        { { "path", dir.string() }, { "error", removed.error().message() } });
}

// Everything written into the unfinished folder, then its configuration last, then the folder under its id, seen
// there to hold all that was written: a disk may answer the rename with success and lose the folder's files.
Result<Extracted> fill_instance_folder(zip::ZipReader& archive, std::vector<zip::ZipEntry> const& files,
                                       fs::path const& instances_dir, InstanceFolder const& folder,
                                       InstanceConfig const& config, ArchiveLimits const& limits)
{
    auto const done = ORVANE_TRY(extract_archive_entries(archive, files, folder.dir, limits));
    ORVANE_TRY(write_instance_config(folder.dir, config));
    // Listed after the configuration is written and before the folder moves, so the later check
    // covers that file too.
    auto const written = ORVANE_TRY(core::list_tree(folder.dir));
    auto const published = ORVANE_TRY(publish_instance_folder(instances_dir, folder));
    if (auto checked = core::check_tree_holds(published, written); !checked) {
        // The folder now lives under its published path, which the caller's clean-up of folder.dir
        // does not name, so it is removed here.
        remove_incomplete_instance(published);
        return fail(std::move(checked).error());
    }
    return done;
}

} // namespace

Result<ArchiveSummary> export_instance_archive(fs::path const& instance_dir, fs::path const& dest,
                                               std::string_view app_version)
{
    // Before the archive is made: another disk mounted inside is not the instance's to pack.
    ORVANE_TRY(core::refuse_mounts_below(instance_dir));
    // Read before the destination is touched: an unreadable configuration fails without leaving a
    // new archive or folder.
    auto const config = ORVANE_TRY(read_instance_config(instance_dir));
    if (inside_instance(instance_dir, dest))
        return fail(core::CoreError::invalid_input("the archive cannot be saved inside the instance folder"));
    auto const manifest = write_archive_manifest(export_manifest(config, app_version));
    // A bare file name has an empty parent path, and there is then no folder to create.
    if (dest.has_parent_path())
        ORVANE_TRY(core::create_folders(dest.parent_path()));
    auto archive = ORVANE_TRY(zip::ZipWriter::create(dest));
    // Added before the walk, so the manifest is the first entry written.
    ORVANE_TRY(archive.add_buffer(std::string(archive_manifest_entry), manifest));

    ArchiveSummary counts { .path = dest.string(), .files = 0, .bytes = 0 };
    ORVANE_TRY(add_instance_folder(archive, instance_dir, counts));
    // The counts are returned only if the archive could be completed.
    ORVANE_TRY(archive.finish());
    return counts;
}

// Reads the description alone: nothing is unpacked, and the format number is not compared with the
// supported one.
Result<ArchiveManifest> inspect_instance_archive(fs::path const& archive, ArchiveLimits const& limits)
{
    auto opened = ORVANE_TRY(open_instance_archive(archive, limits));
    return read_archive_manifest(opened, archive, limits);
}

Result<ImportedInstance> import_instance_archive(fs::path const& archive, fs::path const& instances_dir,
                                                 std::optional<std::string> const& name, ArchiveLimits const& limits)
{
    auto opened = ORVANE_TRY(open_instance_archive(archive, limits));
    auto manifest = ORVANE_TRY(read_archive_manifest(opened, archive, limits));
    // An older or equal format goes on; a newer one stops here, before anything is written.
    if (manifest.format > archive_format)
        return fail(core::CoreError::unsupported(fmt::format(
            "this archive was written by a newer launcher (format {}), update Orvane Launcher first", manifest.format)));
    // A loader name that cannot be parsed becomes Vanilla instead of failing the import.
    auto const loader = parse_loader(manifest.loader).value_or(Loader::Vanilla);
    auto const chosen_name = name ? *name : manifest.name;
    ORVANE_TRY(check_version_text(manifest.mc_version, "Minecraft version"));
    if (manifest.loader_version)
        ORVANE_TRY(check_version_text(*manifest.loader_version, "loader version"));

    // Done before the instance folder is made, so a refused archive leaves none to clean up.
    auto const files = ORVANE_TRY(entries_to_extract(opened, instances_dir, limits));

    // Made under a name no listing takes, so a process that ends half-way leaves no instance behind.
    auto const folder = ORVANE_TRY(create_unfinished_instance_folders(instances_dir, chosen_name));
    // The archive's memory figure is clamped into the accepted range. Its JVM arguments are not
    // applied to the new instance, though the returned manifest still holds them.
    InstanceConfig config {
        .id = folder.id,
        .name = chosen_name,
        .mc_version = manifest.mc_version,
        .loader = loader,
        .loader_version = manifest.loader_version,
        .memory_mb = std::clamp(manifest.memory_mb, min_instance_memory_mb, max_instance_memory_mb),
        .java_path = std::nullopt,
        .jvm_args = {},
        .created_at = core::now_rfc3339(),
        .notes = manifest.notes,
        .playtime_seconds = 0,
        .width = std::nullopt,
        .height = std::nullopt,
    };
    // Every step that can fail once the folder exists runs inside this call, so one check is
    // enough to clean up.
    auto done = fill_instance_folder(opened, files, instances_dir, folder, config, limits);
    if (!done) {
        remove_incomplete_instance(folder.dir);
        return fail(std::move(done).error());
    }
    return ImportedInstance {
        .config = std::move(config), .manifest = std::move(manifest), .files = done->files, .bytes = done->bytes
    };
}

} // namespace orvane::minecraft
