#include "operations/install/loader_installer.hpp"

#include "operations/install/install_gate.hpp"
#include "operations/install/install_progress.hpp"
#include "operations/install/install_version.hpp"
#include "operations/install/installer_process.hpp"
#include "state/accessors.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/minecraft/version_documents.hpp>
#include <orvane/minecraft/version_merge.hpp>
#include <orvane/minecraft/version_paths.hpp>
#include <orvane/net/download.hpp>
#include <orvane/net/http_client.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <mutex>
#include <system_error>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using minecraft::Loader;

constexpr std::chrono::milliseconds download_report_interval { 200 };
constexpr std::chrono::milliseconds lock_poll_interval { 200 };

// Installers write into the shared game folder and find their new version by what appeared there, so two of them
// at once could take each other's folder.
std::timed_mutex& installer_run_lock()
{
    static std::timed_mutex lock;
    return lock;
}

Result<std::string> fetch_published_sha1(AppState& state, InstallerArtifact const& artifact)
{
    auto body = net::get_bytes(state.http_client, artifact.checksum_url);
    if (!body)
        return fail(core::CoreError::http(fmt::format(
            "the published checksum could not be fetched, so the installer will not be run: {}",
            body.error().message())));
    auto digest = published_sha1(*body);
    if (!digest)
        return fail(core::CoreError::invalid_input(
            "the installer checksum published by the loader is not a SHA-1 digest; refusing to run it"));
    return std::move(*digest);
}

Status download_installer(AppState& state, EventEmitter& events, std::string const& id,
                          InstallerArtifact const& artifact, fs::path const& path, std::string const& sha1,
                          CancelFlag const& cancel)
{
    // The install's stop request ends the transfer wherever it waits, silent repository included.
    net::Downloader const downloader(state.http_client, cancel->source());
    auto last_report = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto const progress = [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        auto const now = std::chrono::steady_clock::now();
        if (now - last_report < download_report_interval && total != done)
            return;
        last_report = now;
        emit_install_progress(events, id, "installer-download", "downloading the loader installer", done,
                              total.value_or(0), 0, 0);
    };
    ORVANE_TRY(net::download_file(downloader, { .url = artifact.installer_url, .dest = path, .sha1 = sha1 }, progress));
    return check_not_cancelled(cancel);
}

// The highest major; among equal majors the one listed last.
Result<core::JavaRuntime> installer_java(AppState& state)
{
    auto const runtimes = java_runtimes(state);
    if (runtimes.empty())
        return fail(core::CoreError::process("running a loader installer needs a Java runtime; install a free JDK "
                                             "(Adoptium or Microsoft OpenJDK) and pick it in Settings"));
    auto best = runtimes.front();
    for (auto const& runtime : runtimes)
        if (runtime.major >= best.major)
            best = runtime;
    return best;
}

Status move_version_folder(core::DataLayout const& layout, fs::path const& produced_dir, std::string const& id)
{
    auto const target = ORVANE_TRY(core::safe_join(layout.versions_dir(), id));
    std::error_code error;
    if (fs::path(produced_dir).lexically_normal() != target.lexically_normal()) {
        ORVANE_TRY(core::remove_tree(target));
        fs::rename(produced_dir, target, error);
        if (error)
            return fail(core::CoreError::io(produced_dir, error));
    }
    return {};
}

// One run of an installer for the version `id`.
struct InstallerRun {
    AppState& state;
    EventEmitter& events;
    std::string_view mc_version;
    Loader loader;
    std::string const& id;
    CancelFlag const& cancel;
};

// What the versions folder held before the installer ran: its folders, whether the version's own was one of them,
// and the bytes of the document under the version's final name when there was a readable one.
struct VersionsBefore {
    std::set<std::string> folders;
    bool version_folder = false;
    std::optional<std::string> document;
};

std::optional<std::string> document_bytes(fs::path const& file)
{
    auto bytes = core::read_document_file(file);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

bool exists_unfollowed(fs::path const& path)
{
    std::error_code ignored;
    return fs::exists(fs::symlink_status(path, ignored));
}

VersionsBefore versions_before(core::DataLayout const& layout, fs::path const& final_document)
{
    return { minecraft::list_version_folders(layout), exists_unfollowed(final_document.parent_path()),
             document_bytes(final_document) };
}

// After a failed run, what the installer wrote must neither count as installed (its document names a parent
// and launches without it) nor stay where the next run would not look for it: a version folder the install made
// goes whole (a link in its place goes, never what it points to), one the installer named itself too, and the
// document under the final name of a folder that was there before goes unless it is the one that was there.
void discard_unfinished_version(core::DataLayout const& layout, std::string_view mc_version, std::string const& id,
                                VersionsBefore const& before, std::optional<fs::path> produced)
{
    if (!produced) {
        if (auto found = await_installer_version(layout, mc_version, id, before.folders))
            produced = std::move(*found);
    }
    auto const final_document = minecraft::version_json_path(layout, id);
    if (!final_document)
        return;
    auto const version_folder = final_document->parent_path();
    std::error_code ignored;
    if (produced && produced->parent_path().lexically_normal() != version_folder.lexically_normal()) {
        // Only the installer's own: a folder another install finished meanwhile holds a readable document naming
        // no parent.
        auto const document = minecraft::read_version_json(*produced);
        if (!document || document->inherits_from == mc_version)
            (void)core::remove_tree(produced->parent_path());
    }
    if (!before.version_folder) {
        (void)core::remove_tree(version_folder);
        return;
    }
    // One too large or odd to read is no finished document either.
    if (exists_unfollowed(*final_document)) {
        auto const left = document_bytes(*final_document);
        if (!left || left != before.document)
            fs::remove(*final_document, ignored);
    }
}

// The installer runs with the player's rights and may leave a link where the launcher writes next: the version
// folder itself, or a name in it (the game jar, the natives, the document, their temporary files). Writing
// through one would put the version outside the data folder. InvalidInput "{path} is a link ...".
Status refuse_links_in_version_folder(core::DataLayout const& layout, std::string const& id)
{
    auto const folder = ORVANE_TRY(core::safe_join(layout.versions_dir(), id));
    auto const link_refused = [](fs::path const& path) {
        return core::CoreError::invalid_input(
            fmt::format("{} is a link left by the loader's installer; the launcher does not write through it",
                        path.string()));
    };
    std::error_code error;
    auto const status = fs::symlink_status(folder, error);
    if (fs::is_symlink(status))
        return fail(link_refused(folder));
    if (!fs::is_directory(status))
        return fail(core::CoreError::io(folder, error ? error : std::make_error_code(std::errc::not_a_directory)));
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code unreadable;
        if (it->is_symlink(unreadable))
            return fail(link_refused(it->path()));
    }
    if (error)
        return fail(core::CoreError::io(folder, error));
    return {};
}

// The folder that holds the installer's version document.
Result<fs::path> installer_document_dir(fs::path const& document)
{
    auto folder = document.parent_path();
    if (folder.empty())
        return fail(core::CoreError::other("the installer document has no directory"));
    return folder;
}

// The vanilla document the installer's own is finalized over; an unreadable one is worded for the loader.
Result<minecraft::VersionJson> read_vanilla_document(core::DataLayout const& layout, Loader loader,
                                                     std::string_view mc_version)
{
    auto const file = ORVANE_TRY(minecraft::version_json_path(layout, mc_version));
    auto document = minecraft::read_version_json(file);
    if (!document)
        return fail(core::CoreError::not_found(fmt::format("the vanilla {} document is required to resolve {}: {}",
            mc_version, minecraft::loader_display_name(loader), document.error().message())));
    return document;
}

// Runs the installer and turns its document into the installed version: merged over the vanilla one, moved
// under `id`, its files fetched or checked, and saved last, so the final name appears only for a complete
// version. A failure once the installer has run takes back what it wrote (discard_unfinished_version).
Result<minecraft::VersionJson> install_and_place(InstallerRun const& run, fs::path const& jar,
                                                 core::JavaRuntime const& java)
{
    auto const& layout = run.state.layout;
    std::unique_lock held(installer_run_lock(), std::defer_lock);
    while (!held.try_lock_for(lock_poll_interval))
        ORVANE_TRY(check_not_cancelled(run.cancel));
    auto const final_document = ORVANE_TRY(minecraft::version_json_path(layout, run.id));
    auto const before = versions_before(layout, final_document);
    std::optional<fs::path> produced;
    auto placed = [&]() -> Result<minecraft::VersionJson> {
        ORVANE_TRY(run_installer_process(run.state, run.events, run.id, jar, java, run.cancel));
        ORVANE_TRY(check_not_cancelled(run.cancel));
        produced = ORVANE_TRY(await_installer_version(layout, run.mc_version, run.id, before.folders));
        // Another installer may run once this one is done: what it wrote is known by now.
        held.unlock();
        auto const produced_dir = ORVANE_TRY(installer_document_dir(*produced));
        auto const document = ORVANE_TRY(minecraft::read_version_json(*produced));
        auto const vanilla = ORVANE_TRY(read_vanilla_document(layout, run.loader, run.mc_version));
        auto finalized = ORVANE_TRY(finalize_installer_document(document, vanilla, run.id));
        ORVANE_TRY(move_version_folder(layout, produced_dir, run.id));
        ORVANE_TRY(refuse_links_in_version_folder(layout, run.id));
        // Until the finished document is saved, nothing under the final name may pass for the installed version;
        // the installer's own document, moved in with its folder, still names its parent and goes too.
        for (auto const& raw : { final_document, final_document.parent_path() / produced->filename() }) {
            std::error_code error;
            fs::remove(raw, error);
            if (error)
                return fail(core::CoreError::io(raw, error));
        }
        // The flattened document runs from its own folder: its client jar and natives go there, whatever libraries
        // the installer named with an address are checked, and the ones it placed itself must be there.
        ORVANE_TRY(fetch_version_files(run.state, run.events, run.id, finalized, run.cancel, run.mc_version));
        ORVANE_TRY(minecraft::save_version_document(layout, run.id, finalized));
        return finalized;
    }();
    if (!placed)
        discard_unfinished_version(layout, run.mc_version, run.id, before, produced);
    return placed;
}

// The `versions` row; any failure is reported as Database with its display text.
Status record_installed(AppState& state, std::string const& id, std::string_view mc_version, Loader loader,
                        std::string_view loader_version, minecraft::VersionJson const& document)
{
    std::optional<std::uint32_t> java_major;
    if (document.java_version)
        java_major = document.java_version->major_version;
    auto const installed_at = core::now_rfc3339();
    auto const verified_at = core::now_rfc3339();
    auto recorded = state.db.upsert_version({ id, std::string(mc_version),
        minecraft::version_type_or_release(document.type), std::string(minecraft::loader_name(loader)),
        std::string(loader_version), java_major, installed_at, std::nullopt, verified_at });
    if (!recorded)
        return fail(core::CoreError::database(recorded.error().message()));
    return {};
}

} // namespace

Result<InstallerArtifact> install_forge_artifact(net::ServiceEndpoints const& endpoints, Loader loader,
                                                 std::string_view mc_version, std::string_view loader_version)
{
    auto const trimmed = core::trim_unicode_whitespace(loader_version);
    if (trimmed.empty())
        return fail(core::CoreError::invalid_input("a loader version is required to run the installer"));
    std::string root;
    std::string group;
    std::string artifact;
    std::string version;
    switch (loader) {
    case Loader::Forge:
        version = trimmed.starts_with(fmt::format("{}-", mc_version)) ? std::string(trimmed)
                                                                      : fmt::format("{}-{}", mc_version, trimmed);
        artifact = "forge";
        group = "net/minecraftforge";
        root = endpoints.forge_maven;
        break;
    case Loader::NeoForge:
        version = std::string(trimmed);
        artifact = version.size() > 1 && version.starts_with("1.") ? "forge" : "neoforge";
        group = "net/neoforged";
        root = endpoints.neoforge_maven;
        break;
    default:
        return fail(core::CoreError::invalid_input(fmt::format(
            "{} has no installer; it is installed from a loader profile", minecraft::loader_display_name(loader))));
    }
    // The version names a cache file and an address path: nothing in it may step out of either.
    ORVANE_TRY(minecraft::check_version_text(version, "loader version"));
    auto const file_name = fmt::format("{}-{}-installer.jar", artifact, version);
    ORVANE_TRY(minecraft::check_single_component(file_name));
    auto url = fmt::format("{}/{}/{}/{}/{}", root, group, artifact, version, file_name);
    auto checksum = fmt::format("{}.sha1", url);
    return InstallerArtifact { std::move(artifact), std::move(version), std::move(url), std::move(checksum) };
}

std::optional<std::string> published_sha1(std::string_view text)
{
    auto const head = core::trim_unicode_whitespace(text).substr(0, 40);
    std::string digest;
    for (char const c : head)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            digest += core::ascii_lower(c);
    if (digest.size() != 40)
        return std::nullopt;
    return digest;
}

Result<minecraft::VersionJson> finalize_installer_document(minecraft::VersionJson const& produced,
                                                           minecraft::VersionJson const& vanilla, std::string_view id)
{
    if (produced.main_class.empty())
        return fail(core::CoreError::invalid_input(
            "the installer produced a version document without a main class; the install is incomplete"));
    auto document = produced.inherits_from ? minecraft::merge_inherited_version(vanilla, produced) : produced;
    document.id = std::string(id);
    document.inherits_from.reset();
    if (document.downloads == minecraft::Downloads {})
        document.downloads = vanilla.downloads;
    if (!document.asset_index)
        document.asset_index = vanilla.asset_index;
    if (!document.assets)
        document.assets = vanilla.assets;
    if (!document.logging)
        document.logging = vanilla.logging;
    // Installers of older builds name no Java; the game version's own requirement is the one that holds.
    if (!document.java_version)
        document.java_version = vanilla.java_version;
    return document;
}

Result<fs::path> await_installer_version(core::DataLayout const& layout, std::string_view mc_version,
                                         std::string_view id, std::set<std::string> const& before)
{
    auto const after = minecraft::list_version_folders(layout);
    std::vector<std::string> candidates;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(candidates));
    auto const expected = std::string(id);
    if (after.contains(expected) && std::find(candidates.begin(), candidates.end(), expected) == candidates.end())
        candidates.push_back(expected);
    std::optional<fs::path> fallback;
    for (auto const& candidate : candidates) {
        // Another install writing there at the same time made that folder, not the installer.
        if (candidate == mc_version || (candidate != id && install_in_progress(layout.versions_dir() / candidate)))
            continue;
        auto const file = core::safe_join(layout.versions_dir(), fmt::format("{}/{}.json", candidate, candidate));
        std::error_code error;
        if (!file || !fs::is_regular_file(*file, error))
            continue;
        auto const document = minecraft::read_version_json(*file);
        if (document && document->inherits_from == mc_version)
            return *file;
        if (!fallback)
            fallback = *file;
    }
    if (fallback)
        return *fallback;
    return fail(core::CoreError::not_found(fmt::format(
        "the installer did not produce a version document for Minecraft {}; see its output in the log", mc_version)));
}

Result<InstallSummary> run_loader_installer(AppState& state, EventEmitter& events, std::string_view mc_version,
                                            std::string_view loader_version, Loader loader,
                                            InstallerArtifact const& artifact, std::string const& id,
                                            CancelFlag const& cancel)
{
    auto const& layout = state.layout;
    if (!minecraft::version_installed(layout, mc_version))
        ORVANE_TRY(install_version(state, events, mc_version, Loader::Vanilla, std::nullopt));
    ORVANE_TRY(check_not_cancelled(cancel));
    ORVANE_TRY(minecraft::ensure_launcher_profiles(layout));

    auto const cache = layout.cache_dir() / "installers";
    std::error_code error;
    fs::create_directories(cache, error);
    if (error)
        return fail(core::CoreError::io(cache, error));
    auto const jar = cache / fmt::format("{}-{}-installer.jar", artifact.artifact, artifact.version);
    auto const sha1 = ORVANE_TRY(fetch_published_sha1(state, artifact));
    ORVANE_TRY(download_installer(state, events, id, artifact, jar, sha1, cancel));
    auto const java = ORVANE_TRY(installer_java(state));

    InstallerRun const run { state, events, mc_version, loader, id, cancel };
    auto const finalized = ORVANE_TRY(install_and_place(run, jar, java));

    auto const files = minecraft::count_files_recursive(layout.versions_dir() / id);
    ORVANE_TRY(record_installed(state, id, mc_version, loader, loader_version, finalized));
    emit_install_progress(events, id, "done", fmt::format("{} installed", minecraft::loader_display_name(loader)), 0,
                          0, files, files);
    return InstallSummary { id, files, 0, "installer" };
}

} // namespace orvane::launcher
