#include "operations/install/install_version.hpp"

#include "operations/install/asset_look_ahead.hpp"
#include "operations/install/download_batch.hpp"
#include "operations/install/install_gate.hpp"
#include "operations/install/install_progress.hpp"
#include "operations/install/loader_installer.hpp"
#include "operations/install/transfer_pool.hpp"
#include "state/accessors.hpp"
#include "state/blocking_work.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/verified_copy.hpp>
#include <orvane/core/warn_on_failure.hpp>
#include <orvane/minecraft/asset_layout.hpp>
#include <orvane/minecraft/download_plan.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/minecraft/natives.hpp>
#include <orvane/minecraft/placed_libraries.hpp>
#include <orvane/minecraft/rules.hpp>
#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/minecraft/version_merge.hpp>
#include <orvane/minecraft/version_paths.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::launcher {

namespace {

using minecraft::Loader;

constexpr std::string_view install_method = "download";

// What the install is about to write, once the documents are fetched and merged.
struct ResolvedVersion {
    std::string install_id;
    minecraft::VersionJson document;
    std::optional<std::string> loader_version;
};

Result<std::string> choose_loader_version(minecraft::LoaderSources const& sources, Loader loader,
                                          std::string_view mc_version, std::optional<std::string> const& given)
{
    if (given)
        return *given;
    auto const versions = ORVANE_TRY(loader == Loader::Fabric ? minecraft::fabric_loader_versions(sources, mc_version)
                                                              : minecraft::quilt_loader_versions(sources, mc_version));
    auto const stable = std::find_if(versions.begin(), versions.end(), [](auto const& entry) { return entry.stable; });
    if (stable == versions.end())
        return fail(core::CoreError::not_found(
            fmt::format("no stable {} loader for {}", minecraft::loader_display_name(loader), mc_version)));
    return stable->version;
}

Result<ResolvedVersion> resolve_version(AppState& state, std::string_view mc_version, Loader loader,
                                        std::optional<std::string> const& loader_version, std::stop_token const& stop)
{
    auto const summary = ORVANE_TRY(resolve_version_summary(state, mc_version));
    auto vanilla = ORVANE_TRY(minecraft::fetch_version_document(state.http_client, summary, stop));
    if (loader == Loader::Vanilla) {
        // The manifest entry names the install: it becomes a folder name, so it must be one.
        ORVANE_TRY(minecraft::check_single_component(mc_version));
        return ResolvedVersion { std::string(mc_version), std::move(vanilla), std::nullopt };
    }
    minecraft::LoaderSources const sources { state.http_client, state.endpoints };
    auto const chosen = ORVANE_TRY(choose_loader_version(sources, loader, mc_version, loader_version));
    auto const profile = ORVANE_TRY(minecraft::fetch_loader_profile(sources, loader, mc_version, chosen, stop));
    auto install_id = minecraft::loader_version_id(loader, mc_version, chosen);
    ORVANE_TRY(minecraft::check_single_component(install_id));
    // The profile's own inheritsFrom is not consulted: the parent is always the vanilla document fetched above.
    return ResolvedVersion { std::move(install_id), minecraft::merge_inherited_version(vanilla, profile), chosen };
}

Status record_version(AppState& state, ResolvedVersion const& resolved, std::string_view mc_version, Loader loader)
{
    auto const now = core::now_rfc3339();
    auto const& document = resolved.document;
    std::optional<std::uint32_t> java_major;
    if (document.java_version)
        java_major = document.java_version->major_version;
    return state.db.upsert_version({ resolved.install_id, std::string(mc_version),
        minecraft::version_type_or_release(document.type), std::string(minecraft::loader_name(loader)),
        resolved.loader_version, java_major, now, std::nullopt, now });
}

// Everything after the cancel flag is registered: downloads, natives, the document and its row.
Result<InstallSummary> download_and_record(AppState& state, EventEmitter& events, ResolvedVersion const& resolved,
                                           std::string_view mc_version, Loader loader, CancelFlag const& cancel)
{
    auto const& id = resolved.install_id;
    auto const& document = resolved.document;
    auto const fetched = ORVANE_TRY(fetch_version_files(state, events, id, document, cancel, mc_version));
    ORVANE_TRY(minecraft::save_version_document(state.layout, id, document));
    ORVANE_TRY(record_version(state, resolved, mc_version, loader));
    return InstallSummary { id, fetched.files, fetched.bytes, std::string(install_method) };
}

void log_outcome(AppState& state, std::string const& install_id, Result<InstallSummary> const& outcome)
{
    // The activity log is a courtesy: failing to write it never fails the install.
    if (outcome)
        state.db.log_activity("info", "install",
                              fmt::format("installed {} ({} files)", install_id, outcome->files_downloaded),
                              fmt::format("{} bytes", outcome->bytes));
    else
        state.db.log_activity("error", "install", fmt::format("install of {} failed", install_id),
                              outcome.error().message());
}

// The given loader version, else the newest build the loader lists for the version.
Result<std::string> choose_installer_version(AppState& state, Loader loader, std::string_view mc_version,
                                             std::optional<std::string> const& given)
{
    if (given && !core::is_blank(*given))
        return *given;
    minecraft::LoaderSources const sources { state.http_client, state.endpoints };
    auto const builds = ORVANE_TRY(minecraft::forge_versions(sources, loader, mc_version));
    if (builds.empty())
        return fail(core::CoreError::not_found(
            fmt::format("{} has no release for Minecraft {}", minecraft::loader_display_name(loader), mc_version)));
    return builds.front();
}

// Forge and NeoForge: their own installer writes the version (the run reports its own "done").
Result<InstallSummary> install_with_installer(AppState& state, EventEmitter& events, std::string_view mc_version,
                                              Loader loader, std::optional<std::string> const& given)
{
    ORVANE_TRY(minecraft::check_version_text(mc_version, "Minecraft version"));
    auto const loader_version = ORVANE_TRY(choose_installer_version(state, loader, mc_version, given));
    auto const artifact = ORVANE_TRY(install_forge_artifact(state.endpoints, loader, mc_version, loader_version));
    auto const id = minecraft::forge_version_id(loader, mc_version, loader_version);
    ORVANE_TRY(minecraft::check_single_component(id));
    auto const key = install_task_key(mc_version, loader);
    auto const cancel = begin_cancellable(state, key);
    auto gate = enter_install_gate(state.layout.versions_dir() / id, cancel->token());
    auto outcome = gate ? run_loader_installer(state, events, mc_version, loader_version, loader, artifact, id, cancel)
                        : Result<InstallSummary>(fail(std::move(gate).error()));
    end_cancellable(state, key, cancel);
    auto const name = minecraft::loader_display_name(loader);
    // The activity log is a courtesy: failing to write it never fails the install.
    if (outcome)
        state.db.log_activity("info", "install",
                              fmt::format("installed {} with the official {} installer", id, name),
                              std::nullopt);
    else
        state.db.log_activity("error", "install", fmt::format("{} installer for {} failed", name, mc_version),
                              outcome.error().message());
    return outcome;
}

} // namespace

Result<minecraft::VersionSummary> resolve_version_summary(AppState& state, std::string_view mc_version)
{
    auto const manifest = ORVANE_TRY(version_manifest(state));
    auto const found = std::find_if(manifest.versions.begin(), manifest.versions.end(),
                                    [&](auto const& summary) { return summary.id == mc_version; });
    if (found == manifest.versions.end())
        return fail(core::CoreError::not_found(fmt::format("Minecraft version {}", mc_version)));
    return *found;
}

Status check_not_cancelled(CancelFlag const& cancel)
{
    if (cancel->requested())
        return fail(core::CoreError::cancelled());
    return {};
}

namespace {

// The asset phase in the state the look-ahead left it: its transfers begun, its check begun, or nothing begun.
Result<std::uint64_t> run_asset_phase(AppState& state, EventEmitter& events, TransferPool& pool, std::string const& id,
                                      AssetPhase& assets, CancelFlag const& cancel)
{
    if (assets.started)
        return finish_held_back_phase(state, events, pool, *assets.started);
    if (assets.checking)
        return run_download_phase(state, events, pool, id, "assets", *assets.items, cancel, *assets.checking);
    return run_download_phase(state, events, pool, id, "assets", *assets.items, cancel);
}

} // namespace

// The asset phase, and the objects' placement by name for the older games that read them so. The files it
// fetched and the bytes the index lists; nothing for a version without an installed index.
Result<FetchedFiles> fetch_assets(AppState& state, EventEmitter& events, TransferPool& pool, std::string const& id,
                                  AssetLookAhead& assets_ahead, CancelFlag const& cancel)
{
    auto assets = ORVANE_TRY(assets_ahead.take());
    if (!assets)
        return FetchedFiles {};
    auto const bytes = minecraft::asset_total_size(assets->index);
    auto const files = ORVANE_TRY(run_asset_phase(state, events, pool, id, *assets, cancel));
    ORVANE_TRY(check_not_cancelled(cancel));
    if (assets->index.virtual_layout) {
        auto placed = state.runtime.spawn_blocking([layout = state.layout, index = std::move(assets->index)] {
            return minecraft::lay_out_assets(index, layout, minecraft::legacy_assets_dir(layout));
        });
        ORVANE_TRY(finish_blocking(placed));
    }
    return FetchedFiles { files, bytes };
}

namespace {

// A loader's version runs from a copy of its game version's client jar: when that version's jar is here with the
// digest the document asks for, the copy is made instead of fetching the same bytes again. Without one (or with
// other bytes) nothing is done and the download phase fetches the jar as before.
Status copy_installed_client_jar(core::DataLayout const& layout, std::string const& id,
                                 minecraft::VersionJson const& document, std::string_view base_version)
{
    auto const& client = document.downloads.client;
    if (base_version == id || !client || !client->sha1)
        return {};
    auto const source = ORVANE_TRY(minecraft::version_jar_path(layout, base_version));
    auto const dest = ORVANE_TRY(minecraft::version_jar_path(layout, id));
    std::error_code error;
    if (!std::filesystem::is_regular_file(source, error) || std::filesystem::exists(std::filesystem::symlink_status(dest, error)))
        return {};
    ORVANE_TRY(core::create_folders(dest.parent_path()));
    return core::copy_verified_file(source, dest, core::DigestKind::Sha1, *client->sha1);
}

} // namespace

Result<FetchedFiles> fetch_version_files(AppState& state, EventEmitter& events, std::string const& id,
                                         minecraft::VersionJson const& document, CancelFlag const& cancel,
                                         std::string_view base_version)
{
    auto plan = ORVANE_TRY(
        minecraft::plan_client_downloads(document, state.layout, minecraft::launch_rule_environment()));
    // A copy that fails costs only the transfer it would have saved.
    core::warn_on_failure(run_blocking(state, "copy the installed client jar",
                                       [&] { return copy_installed_client_jar(state.layout, id, document, base_version); }),
                          "orvane::install", "the installed client jar could not be copied; it is fetched instead");
    // First: without the jars its loader's installer should have written, the version cannot run whatever is fetched.
    if (!plan.placed.empty())
        ORVANE_TRY(run_blocking(state, "check the installer's libraries",
                                [placed = std::move(plan.placed)] { return minecraft::check_placed_libraries(placed); }));
    // Declared before the pool, which waits for its transfers (and the look-ahead's watcher on them) as it goes.
    std::optional<AssetLookAhead> assets_ahead;
    TransferPool pool(state, events, cancel);
    if (document.asset_index)
        assets_ahead.emplace(state, pool, id, *document.asset_index, cancel);
    auto const version_items =
        assets_ahead ? assets_ahead->index_first(std::move(plan.items)) : std::move(plan.items);
    auto const files = ORVANE_TRY(run_download_phase(state, events, pool, id, "version", version_items, cancel,
                                                     assets_ahead ? assets_ahead->index_watcher() : ItemFetched {}));
    ORVANE_TRY(check_not_cancelled(cancel));
    // Unpacked while the asset phase runs: they need only the version phase's files.
    std::optional<core::JobHandle<Status>> natives;
    if (!plan.natives.empty())
        natives = state.runtime.spawn_blocking([layout = state.layout, id, natives = std::move(plan.natives)] {
            return minecraft::extract_natives(layout, id, natives);
        });
    auto const assets = assets_ahead ? fetch_assets(state, events, pool, id, *assets_ahead, cancel)
                                     : Result<FetchedFiles>(FetchedFiles {});
    auto const unpacked = natives ? finish_blocking(*natives) : Status {};
    ORVANE_TRY(assets);
    ORVANE_TRY(unpacked);
    return FetchedFiles { files + assets->files, plan.known_bytes + assets->bytes };
}

std::string install_task_key(std::string_view mc_version, Loader loader)
{
    return fmt::format("install:{}:{}", mc_version, minecraft::loader_name(loader));
}

Result<InstallSummary> install_version(AppState& state, EventEmitter& events, std::string_view mc_version,
                                       Loader loader, std::optional<std::string> const& loader_version)
{
    if (loader == Loader::Forge || loader == Loader::NeoForge)
        return install_with_installer(state, events, mc_version, loader, loader_version);
    // Registered before anything waits, so a cancel request (or the launcher's exit) reaches the install in the
    // network calls and at the gate below, not only in its transfers.
    auto const key = install_task_key(mc_version, loader);
    auto const cancel = begin_cancellable(state, key);
    auto const resolved = resolve_version(state, mc_version, loader, loader_version, cancel->token());
    if (!resolved) {
        end_cancellable(state, key, cancel);
        return fail(resolved.error());
    }
    // A second install of the same id waits here: side by side, the two would write the same files. When it
    // goes on, it finds the first install's verified files in place.
    auto gate = enter_install_gate(state.layout.versions_dir() / resolved->install_id, cancel->token());
    auto outcome = gate ? download_and_record(state, events, *resolved, mc_version, loader, cancel)
                        : Result<InstallSummary>(fail(std::move(gate).error()));
    end_cancellable(state, key, cancel);
    log_outcome(state, resolved->install_id, outcome);
    if (outcome)
        emit_install_progress(events, outcome->version_id, "done", fmt::format("installed {}", outcome->version_id),
                              outcome->bytes, outcome->bytes, outcome->files_downloaded, outcome->files_downloaded);
    return outcome;
}

} // namespace orvane::launcher
