/*
 * Turns a modpack into a new game instance, from a pack file on disk, a plain zip or a catalogue
 * project, and can also just describe a pack. The install routes meet in install_modpack: it
 * creates an unfinished folder, extracts the overrides, downloads the listed files, writes the
 * configuration, publishes the folder and saves the database rows last. A PackInstall carries the
 * shared references through these steps. Once the folder exists, a failure goes through
 * abandon_install, which tries to remove it. A catalogue pack is first downloaded to a private
 * folder that is deleted when the install ends.
 */
#include "bridge/events.hpp"
#include "state/instance_context.hpp"
#include "commands/mods/mods_commands.hpp"
#include "bridge/outcome_error.hpp"
#include "state/accessors.hpp"
#include "state/blocking_work.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/instance_rows.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/mods/modpack.hpp>
#include <orvane/mods/search_filters.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <cstdlib>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

// 512 * 1024 * 1024 bytes. The "modpack_too_large" message in modpack_install spells the limit out
// as 512 MB, so the two have to change together.
constexpr std::uint64_t max_pack_download_bytes = 536870912;

ModpackInspection summary_of(mods::Modpack const& pack)
{
    return { pack.name,   pack.summary,           pack.mc_version, pack.loader, pack.loader_version,
             pack.source, pack.files.size(), pack.overrides.size() };
}

// Holds references only, so whatever it is built from must outlive it; install_modpack keeps all
// of it in parameters and locals. `dir` names the unfinished folder, which is why nothing may
// write through it once the folder has been published.
struct PackInstall {
    AppState& state;
    EventEmitter& events;
    mods::PackArchive const& pack;
    fs::path const& archive;
    minecraft::InstanceConfig const& instance;
    fs::path const& dir;
};

// `files` counts downloads and `skipped` counts files already in place, so after a full run the
// two add up to the length of the pack's list. `rows` can be shorter than `files`, because a
// download outside the content folders gets no row.
struct Fetched {
    std::uint64_t files = 0;
    std::uint64_t skipped = 0;
    std::vector<db::ModRow> rows;
};

// Where one listed file comes from and every digest it must match.
struct FileSource {
    std::string url;
    std::optional<std::string> sha1;
    std::optional<std::string> sha512;
};

// A digest the catalogue does not publish comes back as nullopt, not as an empty string, so the
// download item simply carries no digest of that kind.
std::optional<std::string> published_hash(mods::ModFile const& file, std::string_view kind)
{
    auto const found = file.hashes.find(kind);
    return found == file.hashes.end() ? std::nullopt : std::optional(found->second);
}

// Its own address, or the catalogue version it names.
Result<FileSource> file_source(PackInstall const& run, mods::PackFile const& file, std::stop_token stop)
{
    if (file.url)
        return FileSource { *file.url, file.sha1, file.sha512 };
    // Without an address both ids are needed: the version id finds the files, and the project id
    // confirms that they belong to the right project.
    if (!file.project_id || !file.version_id)
        return fail(CoreError::invalid_input(fmt::format("{} has no download source in the pack", file.path)));
    // Catalogue answers come from its API host only, every redirect included.
    auto const api = run.state.http_client.with_source_check(mods::catalogue_download_check(catalogue_base(run.state)));
    // The lookup uses the version id alone, so the answer may belong to another project; the
    // comparison below refuses such a mismatch before a file is chosen.
    auto const version = ORVANE_TRY(mods::fetch_version(api, catalogue_base(run.state), *file.version_id, stop));
    if (version.project_id != *file.project_id)
        return fail(CoreError::invalid_input(
            fmt::format("the version referenced for {} does not belong to its Modrinth project", *file.project_id)));
    mods::ModFile const* chosen = nullptr;
    for (auto const& candidate : version.files) {
        auto const sha1 = candidate.hashes.find("sha1");
        // With a sha1 in the pack only a file with that digest will do, primary or not, and hex
        // case does not matter: "AB12" in the pack matches "ab12" in the catalogue. Without one,
        // the primary file is taken.
        if (file.sha1 ? sha1 != candidate.hashes.end() && core::equals_ignoring_ascii_case(sha1->second, *file.sha1)
                      : candidate.primary) {
            chosen = &candidate;
            break;
        }
    }
    // Falling back to the first file is allowed only when the pack gave no sha1. With a sha1 that
    // matches nothing, `chosen` stays null and the install fails with not_found instead of taking
    // a different file.
    if (chosen == nullptr && !file.sha1 && !version.files.empty())
        chosen = &version.files.front();
    if (chosen == nullptr)
        return fail(CoreError::not_found(fmt::format("a file for {} {}", *file.project_id, *file.version_id)));
    return FileSource { chosen->url, published_hash(*chosen, "sha1"), published_hash(*chosen, "sha512") };
}

// Works through the list in order, one file at a time, and gives up at the first failure. Files
// already written stay where they are, since install_modpack removes the whole folder. The stop
// request is tied to the launcher's exit token, so closing the launcher also ends a running lookup
// or download.
Result<Fetched> fetch_pack_files(PackInstall const& run)
{
    StopRequest const stop(run.state.exit.get_token());
    // Pack files run inside the game: https to the fixed pack hosts only, on every hop.
    net::Downloader const downloader(run.state.http_client.with_source_check([](net::Url const& url) {
        return mods::is_allowed_pack_source(url.text);
    }), stop.source());
    auto const& files = run.pack.pack.files;
    Fetched done;
    for (std::size_t index = 0; index < files.size(); ++index) {
        auto const& file = files[index];
        // The path comes from the pack, so it is joined through safe_join before any folder is
        // created for it.
        auto const dest = ORVANE_TRY(core::safe_join(run.dir, file.path));
        ORVANE_TRY(core::create_folders(dest.parent_path()));
        // Already there when every digest the pack gives matches; with none given, fetched again.
        if (file.sha1
            && net::verified_in_place(net::DownloadItem { .dest = dest, .sha1 = file.sha1, .sha512 = file.sha512 })) {
            // Overrides are extracted before this loop runs, so one of them may already have put
            // the right file here. Only an entry with a sha1 can be skipped; one that gives just a
            // sha512 is downloaded again.
            ++done.skipped;
            continue;
        }
        auto const [url, sha1, sha512] = ORVANE_TRY(file_source(run, file, stop.token()));
        auto const name = dest.filename().string();
        ORVANE_TRY(mods::validate_content_file_name(name.empty() || !core::is_valid_utf8(name) ? "download" : name));
        // Runs on the resolved address and digest, so a file found through the catalogue passes
        // the same check as one whose address stands in the pack, and does so before anything is
        // downloaded.
        ORVANE_TRY(mods::validate_pack_file(file.path, url, sha1));
        // `index` is the number of entries already dealt with, so three downloads report 0, 1 and
        // 2 of 3; record_instance sends the closing 3 of 3. A skipped file sends no event, which
        // leaves a gap in the sequence.
        run.events.emit(events::mods_progress, ModsProgress { run.instance.id, "modpack", file.path, index, files.size(),
                                                              0, file.size.value_or(0) });
        ORVANE_TRY(net::download_file(downloader, net::DownloadItem { .url = url, .dest = dest, .sha1 = sha1,
                                                                      .sha512 = sha512,
                                                                      .size = mods::content_download_bound(file.size) }));
        ++done.files;
        // A file whose path maps to no content kind is still downloaded and counted, but gets no
        // row in the instance's mod list.
        if (auto const kind = mods::split_pack_path(file.path)) {
            // The first value is the row's id: instance "abc" with version "v1" gives "abc:v1",
            // and an entry without a version id uses its path, as in "abc:mods/x.jar". The values
            // are positional, so their order must follow the fields of db::ModRow.
            done.rows.push_back(db::ModRow {
                fmt::format("{}:{}", run.instance.id, file.version_id.value_or(file.path)), run.instance.id, name,
                std::string(mods::content_folder_name(*kind)), "modpack", file.project_id, file.version_id, std::nullopt,
                sha1, sha1.has_value(), true, core::now_rfc3339() });
        }
    }
    return done;
}

// Keeps the counts and rows from filling the folder until record_instance needs them, which is
// only after the folder has been published.
struct Filled {
    std::uint64_t overrides = 0;
    Fetched fetched;
};

// Every file into the unfinished folder, and its configuration last.
Result<Filled> fill_instance_folder(PackInstall const& run)
{
    // Overrides go first so that the digest check in fetch_pack_files also sees the files they
    // placed.
    auto overrides = ORVANE_TRY(run_blocking(run.state, "extract overrides", [&run] {
        return mods::extract_overrides(run.archive, run.pack, run.dir);
    }));
    auto fetched = ORVANE_TRY(fetch_pack_files(run));
    ORVANE_TRY(run_blocking(run.state, "write the instance configuration", [&run] {
        return minecraft::write_instance_config(run.dir, run.instance);
    }));
    return Filled { overrides, std::move(fetched) };
}

// The row of the published instance, with its mods.
Result<ModpackResult> record_instance(PackInstall const& run, Filled const& filled)
{
    auto const& fetched = filled.fetched;
    auto const row = ORVANE_TRY(minecraft::new_instance_row(run.state.layout, run.instance,
                                                            fmt::format("Imported from {}", run.pack.pack.name)));
    // The last step that may return an error. install_modpack answers an error from here by
    // deleting the published folder, so a failure returned after this save would leave rows for an
    // instance whose files are gone.
    ORVANE_TRY(run.state.db.save_instance_with_mods(row, fetched.rows));
    auto const total = run.pack.pack.files.size();
    run.events.emit(events::mods_progress,
                    ModsProgress { run.instance.id, "done", fmt::format("{} file(s) imported", total), total, total, 0, 0 });
    run.state.db.log_activity("info", "modpack",
                              fmt::format("imported modpack {} as {}", run.pack.pack.name, run.instance.name),
                              fmt::format("{} downloaded, {} already present, {} overrides", fetched.files,
                                          fetched.skipped, filled.overrides));
    // The result ends with a flag that is true when this loader and game version still has to be
    // installed; importing a pack does not install it.
    auto const version = minecraft::installed_version_id(run.instance.loader, run.instance.mc_version,
                                                         run.instance.loader_version);
    return ModpackResult { run.instance.id,   run.instance.name, run.instance.mc_version,
                           std::string(minecraft::loader_name(run.instance.loader)), run.instance.loader_version,
                           fetched.files,     fetched.skipped,   filled.overrides,
                           !minecraft::version_installed(run.state.layout, version) };
}

// Removes the folder of an install that failed and returns its failure, with the removal's when that failed too.
CoreError abandon_install(AppState& state, fs::path const& dir, CoreError failure)
{
    // The result has two layers: the outer one fails when the background task itself did, the
    // inner one when the removal did. Only when both succeed does the original failure go back
    // unchanged with its kind; otherwise it becomes a general error that holds both texts and the
    // folder left behind.
    auto removed = state.runtime.spawn_blocking([dir] { return core::remove_tree(dir); }).wait();
    if (removed && *removed)
        return failure;
    auto const cause = !removed ? std::string("background task failed") : removed->error().text();
    return CoreError::other(
        fmt::format("{}; could not remove incomplete import {}: {}", failure.text(), dir.string(), cause));
}

// Built under the unfinished folder and published whole, as an instance import is: a process that ends half-way
// leaves no instance behind, only a folder that the next start removes.
Result<ModpackResult> install_modpack(AppState& state, EventEmitter& events, mods::PackArchive const& pack,
                                      fs::path const& archive, std::optional<std::string> const& name)
{
    // A pack may list no files and still be useful through its overrides, and packs from
    // modpack_import_archive always have an empty list. Such an archive is refused only if the
    // scan finds nothing in it, and that happens before a folder exists to clean up.
    if (pack.pack.files.empty()) {
        auto const any = ORVANE_TRY(run_blocking(state, "read the archive", [archive] { return mods::scan_pack_entries(archive); }));
        if (!any)
            return fail(CoreError::invalid_input("this archive contains no files to import"));
    }
    auto const loader = minecraft::parse_loader(pack.pack.loader);
    if (!loader)
        return fail(CoreError::unsupported(fmt::format("pack loader: {}", pack.pack.loader)));
    auto const settings = current_settings(state);
    // The instance store trims the name it records.
    auto const& chosen = name && !core::is_blank(*name) ? *name : pack.pack.name;
    // The name falls back in two steps: a blank or absent `name` gives way to the pack's own, and
    // if that is blank too, to "Imported pack". Java path and memory come from the player's
    // settings, not from the pack.
    minecraft::NewInstance const request { .name = core::is_blank(chosen) ? "Imported pack" : chosen,
                                           .mc_version = pack.pack.mc_version, .jvm_args = {}, .loader_version = pack.pack.loader_version,
                                           .java_path = settings.java_path, .memory_mb = settings.default_memory_mb,
                                           .loader = *loader };
    auto const instances = state.layout.instances_dir();
    // From here on there is a folder on disk, so the steps below test their results by hand:
    // ORVANE_TRY would return at once and skip abandon_install.
    auto const unfinished = ORVANE_TRY(run_blocking(state, "create the instance", [instances, request] {
        return minecraft::create_unfinished_instance(instances, request);
    }));
    PackInstall const run { state, events, pack, archive, unfinished.config, unfinished.folder.dir };
    auto filled = fill_instance_folder(run);
    if (!filled)
        return fail(abandon_install(state, unfinished.folder.dir, std::move(filled).error()));
    // Publishing yields the folder's final path. Recording comes afterwards, so no row is saved
    // for an instance that could not be published, and a failed recording has to remove
    // `*published`, not the unfinished path.
    auto published = run_blocking(state, "publish the instance", [instances, folder = unfinished.folder] {
        return minecraft::publish_instance_folder(instances, folder);
    });
    if (!published)
        return fail(abandon_install(state, unfinished.folder.dir, std::move(published).error()));
    auto result = record_instance(run, *filled);
    if (!result)
        return fail(abandon_install(state, *published, std::move(result).error()));
    return result;
}

// Shared by the import from disk and the catalogue install, which passes its downloaded archive.
// The error_code overload does not throw, so a path that cannot be examined is reported as
// not_found, just like a missing file or a folder.
Result<ModpackResult> run_modpack_install(AppState& state, EventEmitter& events, fs::path const& path,
                                          std::optional<std::string> const& name)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return fail(CoreError::not_found(path.string()));
    auto const pack = ORVANE_TRY(run_blocking(state, "read the pack", [path] { return mods::open_modpack_archive(path); }));
    ORVANE_TRY(mods::validate_pack_mod(pack.pack));
    return install_modpack(state, events, pack, path, name);
}

// A failed pack download in the words of the modpack install: a transfer that broke names the address, a file
// that could not be written is the write failure; an HTTP status, a refusal or a cancel keeps its own code.
CommandError pack_download_error(CoreError const& failure, mods::ModFile const& file)
{
    switch (failure.kind()) {
    // modpack_install sets no sha256 on its download item, so a digest failure that is not SHA-512
    // can only be SHA-1.
    case core::ErrorKind::Integrity:
        return command_error_msg("hash_mismatch",
                                 fmt::format("{} failed its {} check", file.filename,
                                             failure.digest_kind() == core::DigestKind::Sha512 ? "SHA-512" : "SHA-1"));
    case core::ErrorKind::Http: {
        // A body that broke off is already named by its address; a connection that failed is not.
        auto const& cause = failure.text();
        // The address must be followed by ": ", because a bare prefix could belong to a longer
        // address. For address A, "A: closed" is kept as it is, while "Ab: closed" becomes "A: Ab:
        // closed". substr is reached only after the prefix matched, so its offset is in range.
        bool const named = cause.starts_with(file.url) && std::string_view(cause).substr(file.url.size()).starts_with(": ");
        return command_error_msg("download_failed", named ? cause : fmt::format("{}: {}", file.url, cause));
    }
    case core::ErrorKind::Io:
        return command_error_msg("modpack_write_failed", failure.message());
    default:
        return command_error_from_core(failure);
    }
}

// A private folder of its own under the data folder for one pack download: two installs of the same version
// never share a file, and nobody else can read or swap it.
Result<fs::path> private_download_folder(AppState const& state)
{
    auto const parent = state.layout.cache_dir();
    ORVANE_TRY(core::create_folders(parent));
    // mkdtemp replaces the six X characters in this buffer with a unique suffix and creates the
    // folder for the current user only, so the string must be writable and holds the real path
    // afterwards. The caller owns the folder and has to remove it.
    std::string pattern = (parent / "modpack-XXXXXX").string();
    // Cleared first so that a stale value is not reported; if mkdtemp fails without setting it,
    // EIO stands in.
    errno = 0;
    if (::mkdtemp(pattern.data()) == nullptr)
        return fail(CoreError::io(parent, std::error_code(errno != 0 ? errno : EIO, std::generic_category())));
    return fs::path(pattern);
}

} // namespace

CommandResult<ModpackInspection> modpack_inspect(AppState& state, args::ModpackInspect const& args)
{
    auto const pack = ORVANE_TRY_COMMAND(run_blocking(state, "read the pack", [path = fs::path(args.path)] {
        return mods::open_modpack_archive(path);
    }));
    // The same opening and validation as in run_modpack_install; keeping the two alike means a
    // preview and an import judge a pack's contents by the same rules.
    ORVANE_TRY_COMMAND(mods::validate_pack_mod(pack.pack));
    return summary_of(pack.pack);
}

CommandResult<ModpackResult> modpack_import(AppState& state, EventEmitter& events, args::ModpackImport const& args)
{
    return ORVANE_TRY_COMMAND(run_modpack_install(state, events, args.path, args.name));
}

CommandResult<ModpackResult> modpack_import_archive(AppState& state, EventEmitter& events,
                                                    args::ModpackImportArchive const& args)
{
    auto const loader = ORVANE_TRY_COMMAND(minecraft::loader_argument_or_vanilla(args.loader));
    std::string const mc_version(core::trim_unicode_whitespace(args.mc_version));
    auto const loader_version = ORVANE_TRY_COMMAND(
        minecraft::new_instance_loader_version(loader_sources(state), loader, mc_version, args.loader_version));
    std::error_code error;
    if (!fs::is_regular_file(args.path, error))
        return core_rejection(CoreError::not_found(args.path));
    if (mc_version.empty())
        return core_rejection(CoreError::invalid_input("choose the Minecraft version this pack targets"));
    auto const name = args.name && !core::is_blank(*args.name) ? std::string(core::trim_unicode_whitespace(*args.name))
                                                               : std::string("Imported pack");
    auto const root = ORVANE_TRY_COMMAND(run_blocking(state, "read the archive", [path = fs::path(args.path)] {
        return mods::find_archive_root(path);
    }));
    // A plain zip brings no pack description, so one is built from the arguments with an empty
    // file list. fetch_pack_files then has nothing to do, and the instance's content comes from
    // the overrides below the root found above, or from an empty root when none was found.
    mods::PackArchive const pack { mods::Modpack { .format = 1, .name = name, .summary = "", .mc_version = mc_version,
                                                   .loader = std::string(minecraft::loader_name(loader)),
                                                   .loader_version = loader_version, .source = "archive",
                                                   .files = {}, .overrides = {} },
                                   root.value_or("") };
    return ORVANE_TRY_COMMAND(install_modpack(state, events, pack, args.path, name));
}

CommandResult<ModpackResult> modpack_install(AppState& state, EventEmitter& events, args::ModpackInstall const& args)
{
    auto const filters = mods::normalize_pack_filters(args.mc_version, args.loader);
    StopRequest const stop(state.exit.get_token());
    auto versions = ORVANE_TRY_COMMAND(mods::fetch_project_versions(
        state.http_client, catalogue_base(state), args.project_id, filters.loader, filters.game_version, stop.token()));
    if (versions.empty())
        return tl::unexpected(command_error_msg(
            "modpack_unavailable",
            fmt::format("this modpack has no version for {}",
                        filters.game_version ? fmt::format("Minecraft {}", *filters.game_version) : "these filters")));
    auto const& version = versions.front();
    // Points into `versions`, which therefore has to stay unchanged until the end of the function,
    // where the error path still reads the file's name and address. The choice is the primary
    // file, else the first one.
    mods::ModFile const* file = nullptr;
    for (auto const& candidate : version.files) {
        if (candidate.primary) {
            file = &candidate;
            break;
        }
    }
    if (file == nullptr && !version.files.empty())
        file = &version.files.front();
    if (file == nullptr)
        return tl::unexpected(command_error("modpack_unavailable", "the modpack version has no files"));
    if (!file->filename.ends_with(".mrpack") && !file->filename.ends_with(".zip"))
        return tl::unexpected(
            command_error_msg("modpack_unavailable", fmt::format("{} is not a modpack archive", file->filename)));

    // Both ids become part of a file name: the catalogue's version id is held to the rule the player's project id
    // already passed, and the name is joined safely all the same.
    ORVANE_TRY_COMMAND(mods::check_catalogue_id(version.id, "version"));
    auto folder = private_download_folder(state);
    if (!folder)
        return tl::unexpected(command_error_msg("modpack_write_failed", folder.error().text()));
    // The local name ends in .mrpack even when the catalogue's file is a .zip. Project "abc" and
    // version "v1" give "orvane-modpack-abc-v1.mrpack".
    auto const archive_name = fmt::format("orvane-modpack-{}-{}.mrpack", args.project_id, version.id);
    auto const joined = core::safe_join(*folder, archive_name);
    // Nothing calls this automatically, so each return below has to do so first. It waits for the
    // removal and ignores its outcome, so cleaning up does not change the command's answer.
    auto const remove_folder = [&state, dir = *folder] {
        (void)state.runtime.spawn_blocking([dir] { (void)core::remove_tree(dir); }).wait();
    };
    if (!joined) {
        remove_folder();
        return core_rejection(joined.error());
    }
    auto const& archive = *joined;
    // The pack comes from the catalogue's own hosts over https on every hop, streamed to disk and cut off past
    // the size limit, checked against every digest the catalogue publishes (it carries code the game runs).
    net::Downloader const downloader(state.http_client.with_source_check(mods::catalogue_download_check(catalogue_base(state))),
                                     stop.source());
    // `size` is set to the fixed cap, not to a size from the catalogue. That is why a
    // LargerThanPublished refusal below means the archive went over 512 MB.
    net::DownloadItem const item {
        .url = file->url,
        .dest = archive,
        .sha1 = published_hash(*file, "sha1"),
        .sha256 = std::nullopt,
        .sha512 = published_hash(*file, "sha512"),
        .size = max_pack_download_bytes,
    };
    auto downloaded = net::download_file_or_refusal(downloader, item);
    if (!downloaded) {
        remove_folder();
        if (downloaded.error().refusal == net::DownloadRefusal::LargerThanPublished)
            return tl::unexpected(command_error("modpack_too_large", "this modpack archive is larger than 512 MB"));
        return tl::unexpected(pack_download_error(downloaded.error().error, *file));
    }
    // The result is kept and unwrapped only after the cleanup, since an early return would leave
    // the download behind. The folder cannot go sooner, because the overrides are read from this
    // archive during the install.
    auto result = run_modpack_install(state, events, archive, args.title);
    remove_folder();
    return ORVANE_TRY_COMMAND(std::move(result));
}

} // namespace orvane::launcher
