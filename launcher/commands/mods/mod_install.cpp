/*
 * Installs a catalogue project into an instance, with its dependencies unless the caller declines
 * them. mods_install claims the instance, picks a compatible version and gathers what the later
 * steps share in an InstallRun; install_mods makes a plan from that version, and install_version
 * carries out the plan's entries one by one. An entry is downloaded first, then the project's
 * earlier version is retired, then the new row is written, so a failed download never reaches the
 * removal. Progress goes out as events, and the report keeps installed, skipped and missing apart.
 */
#include "commands/mods/mods_commands.hpp"

#include "bridge/events.hpp"
#include "bridge/outcome_error.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/warn_on_failure.hpp>
#include <orvane/mods/dependencies.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

// What the steps of one install share. Most members are references to locals of mods_install, so a
// run must not outlive that call.
struct InstallRun {
    AppState& state;
    EventEmitter& events;
    db::InstanceRow const& instance;
    mods::ContentKind kind;
    std::optional<std::string> loader; // The instance's loader for mods, none for the other kinds.
    // Compared with each planned version's project to tell the requested one, which goes to the
    // folder of the kind asked for, from its dependencies.
    std::string requested_project;
    net::Downloader const& downloader;
};

// The result points into the argument's string, so the optional passed in has to outlive it; a
// temporary would leave it dangling.
std::optional<std::string_view> view(std::optional<std::string> const& text)
{
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Takes the first file marked primary, else the first in the list, and null when the version has
// no files. The pointer leads into the version and is good only as long as that is.
mods::ModFile const* chosen_file(mods::ModVersion const& version)
{
    if (version.files.empty())
        return nullptr;
    for (auto const& file : version.files) {
        if (file.primary)
            return &file;
    }
    return &version.files.front();
}

std::optional<std::string> published_digest(mods::ModFile const& file, std::string_view name)
{
    auto const found = file.hashes.find(name);
    if (found == file.hashes.end())
        return std::nullopt;
    return found->second;
}

// Removes what an earlier version of the project left: its file (checked as a content file name first, since
// it comes from a stored row) and, unless it is this very version under this very name, its row.
void retire_earlier(AppState& state, db::InstanceRow const& instance, mods::ContentKind kind, db::ModRow const& earlier,
                    mods::ModVersion const& version, mods::ModFile const& file)
{
    // When the names are equal, the new download already stands at that path, and removing the
    // earlier file would delete it.
    if (earlier.filename != file.filename && mods::validate_content_file_name(earlier.filename)) {
        core::remove_ignoring_failure(mods::content_file_path(instance, kind, earlier.filename));
        core::remove_ignoring_failure(mods::disabled_file_path(instance, kind, earlier.filename));
    }
    // Row ids are built from the instance and version ids, so a new version gets a new id and its
    // row would stand beside the old one instead of replacing it. If this deletion fails, the
    // install goes on with a warning.
    if (!(earlier.version_id == version.id && earlier.filename == file.filename))
        core::warn_on_failure(state.db.delete_mod(earlier.id), "orvane::mods",
                              "an earlier version's row was not removed");
}

// Installs one planned version; none when the same version's file is already in place.
Result<std::optional<InstalledMod>> install_version(InstallRun const& run, mods::ModVersion const& version,
                                                    std::size_t index, std::size_t total)
{
    // Dependencies always go to the mods folder, whatever kind was asked for.
    auto const kind = version.project_id == run.requested_project ? run.kind : mods::ContentKind::Mod;
    auto const* file = chosen_file(version);
    if (file == nullptr)
        return fail(CoreError::invalid_input(fmt::format("{} has no downloadable file", version.name)));
    // The name comes from the catalogue and becomes part of a path, so it is checked before any
    // folder or file is made.
    ORVANE_TRY(mods::validate_content_file_name(file->filename));
    auto const folder = fs::path(run.instance.dir) / mods::content_folder_name(kind);
    ORVANE_TRY(core::create_folders(folder));
    auto const destination = mods::content_file_path(run.instance, kind, file->filename);

    auto const rows = ORVANE_TRY(run.state.db.list_mods(run.instance.id));
    auto const earlier = mods::find_mod_by_project(rows, version.project_id);
    // The row alone is not enough to skip the download: its file must also be there under the
    // enabled name. A recorded version whose file was deleted by hand is therefore fetched again.
    if (earlier && earlier->version_id == version.id) {
        std::error_code error;
        if (fs::is_regular_file(mods::content_file_path(run.instance, kind, earlier->filename), error))
            return std::nullopt;
    }

    run.events.emit(events::mods_progress,
                    ModsProgress { run.instance.id, "downloading", fmt::format("{} {}", version.name, version.version_number),
                                   index, total, 0, file->size });
    // The catalogue publishes SHA-1 and SHA-512; a file without SHA-1 is still checked against SHA-512.
    auto const sha1 = published_digest(*file, "sha1");
    auto const sha512 = sha1 ? std::nullopt : published_digest(*file, "sha512");
    net::DownloadItem const item { .url = file->url, .dest = destination, .sha1 = sha1, .sha512 = sha512,
                                   .size = mods::content_download_bound(file->size) };
    ORVANE_TRY(net::download_file(run.downloader, item));

    // The row should carry a SHA-1 even when the catalogue gave none, so it is then computed from
    // the downloaded file. A failure here leaves the field empty and does not fail the install.
    auto recorded_sha1 = sha1;
    if (!recorded_sha1) {
        if (auto computed = core::sha1_file_hex(destination))
            recorded_sha1 = std::move(*computed);
    }
    // Only a published digest counts: one computed from the download itself says nothing about
    // whether the right bytes arrived.
    bool const verified = sha1.has_value() || sha512.has_value();
    if (earlier)
        retire_earlier(run.state, run.instance, kind, *earlier, version, *file);

    auto const now = core::now_rfc3339();
    db::ModRow const row { fmt::format("{}:{}", run.instance.id, version.id),
                           run.instance.id,
                           file->filename,
                           std::string(mods::content_folder_name(kind)),
                           "modrinth",
                           version.project_id,
                           version.id,
                           version.version_number,
                           recorded_sha1,
                           verified,
                           true,
                           now };
    ORVANE_TRY(run.state.db.upsert_mod(row));
    return InstalledMod { file->filename, row.kind, "modrinth", version.project_id, version.id,
                          version.version_number, recorded_sha1, verified, true, true, now, file->size };
}

Result<ModInstallReport> install_mods(InstallRun const& run, bool with_dependencies, mods::ModVersion const& requested)
{
    auto const game_version = run.instance.mc_version;
    // A reason means refusal, and it is checked before anything is planned or fetched.
    if (auto const reason = mods::check_mod_compatibility(requested, game_version, view(run.loader)))
        return fail(CoreError::invalid_input(fmt::format("{} cannot be installed: {}", requested.name, *reason)));

    // The plan starts as the requested version alone and stays so when dependencies are declined
    // or the version names no project.
    mods::InstallPlan plan { { requested }, {} };
    if (with_dependencies && !requested.project_id.empty()) {
        auto const fetch = mods::dependency_fetcher(run.state.http_client, std::string(catalogue_base(run.state)),
                                                    game_version, run.loader);
        plan = ORVANE_TRY(mods::resolve_dependencies(requested, fetch));
    }

    ModInstallReport report;
    report.missing = plan.missing;
    for (std::size_t index = 0; index < plan.versions.size(); ++index) {
        auto const& version = plan.versions[index];
        // An error ends the run at this entry; the entries before it are already in place and
        // recorded.
        auto installed = ORVANE_TRY(install_version(run, version, index, plan.versions.size()));
        if (installed)
            report.installed.push_back(std::move(*installed));
        else
            report.skipped.push_back(fmt::format("{} {} is already installed", version.name, version.version_number));
    }

    auto const total = plan.versions.size();
    // The closing event reports the planned total as both index and total. With three planned
    // versions of which one was in place, it says 2 files installed at 3 of 3.
    run.events.emit(events::mods_progress,
                    ModsProgress { run.instance.id, "done", fmt::format("{} file(s) installed", report.installed.size()),
                                   total, total, 0, 0 });
    run.state.db.log_activity(
        "info", "mods", fmt::format("installed {} file(s) into {}", report.installed.size(), run.instance.name),
        fmt::format("skipped {} \u00B7 missing {}", report.skipped.size(), report.missing.size()));
    return report;
}

} // namespace

CommandResult<ModInstallReport> mods_install(AppState& state, EventEmitter& events, args::ModsInstall const& args)
{
    // The claim comes before the instance is read and is held to the end of the command, downloads
    // included.
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Instance, args.instance_id));
    auto instance = ORVANE_TRY_COMMAND(state.db.get_instance(args.instance_id));
    auto const kind = content_kind_arg(args.kind);
    if (!kind)
        return tl::unexpected(kind.error());
    // The stored loader exactly: a vanilla instance takes only versions that name no loader.
    auto const loader = *kind == mods::ContentKind::Mod ? std::optional(instance.loader) : std::nullopt;

    // One stop request, tied to the launcher's exit, serves both the version lookup and the
    // downloader, so it has to live until the install is over.
    StopRequest const stop(state.exit.get_token());
    auto versions = ORVANE_TRY_COMMAND(mods::fetch_project_versions(
        state.http_client, catalogue_base(state), args.project_id, view(loader), instance.mc_version, stop.token()));
    auto const requested = mods::first_compatible(versions, instance.mc_version, view(loader));
    if (!requested)
        return core_rejection(CoreError::not_found(
            fmt::format("a {} build for {} on {}", args.project_id, instance.mc_version, instance.loader)));

    // Mod jars run inside the game: they come only from the catalogue's own hosts over https, every hop.
    net::Downloader const downloader(state.http_client.with_source_check(mods::catalogue_download_check(catalogue_base(state))),
                                     stop.source());
    InstallRun const run { state, events, instance, *kind, loader, requested->project_id, downloader };
    return ORVANE_TRY_COMMAND(install_mods(run, args.with_dependencies.value_or(true), *requested));
}

} // namespace orvane::launcher
