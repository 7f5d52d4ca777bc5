#include "operations/install/loader_installer.hpp"

#include "operations/install/install_gate.hpp"
#include "operations/install/install_progress.hpp"
#include "operations/install/install_version.hpp"
#include "state/accessors.hpp"

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/line_reader.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/core/warn_on_failure.hpp>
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
#include <array>
#include <iterator>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using minecraft::Loader;

constexpr std::chrono::milliseconds download_report_interval { 200 };
constexpr std::chrono::milliseconds output_report_interval { 300 };
constexpr std::chrono::milliseconds exit_poll_interval { 200 };

// Installers write into the shared game folder and find their new version by what appeared there, so two of them
// at once could take each other's folder.
std::timed_mutex& installer_run_lock()
{
    static std::timed_mutex lock;
    return lock;
}

// The installer's last output lines, for the failure message.
class OutputTail {
public:
    void push(std::string line)
    {
        std::lock_guard const hold(m_mutex);
        m_lines.push_back(std::move(line));
        while (m_lines.size() > installer_tail_lines)
            m_lines.pop_front();
    }

    [[nodiscard]] std::string joined() const
    {
        std::lock_guard const hold(m_mutex);
        std::string text;
        for (auto const& line : m_lines) {
            if (!text.empty())
                text += '\n';
            text += line;
        }
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

// Reads one output stream to its end; invalid UTF-8 is replaced, never a reason to stop (a stream nobody reads
// stalls the installer once its pipe is full).
void pump_installer_output(int fd, EventEmitter& events, std::string const& id, OutputTail& tail)
{
    auto last_report = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto const ended = core::read_lines(fd, [&](std::string_view line) {
        auto masked = core::redact_secrets(line);
        auto const now = std::chrono::steady_clock::now();
        if (now - last_report >= output_report_interval) {
            last_report = now;
            emit_install_progress(events, id, "installer", masked, 0, 0, 0, 0);
        }
        tail.push(std::move(masked));
    });
    // A read failure ends the pump like the end of the stream: the exit code decides.
    core::warn_on_failure(ended, "orvane::install", "the installer's output could not be read");
}

fs::path game_folder(core::DataLayout const& layout)
{
    return layout.versions_dir().parent_path();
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

std::string describe_exit(core::ExitStatus const& status)
{
    if (status.code)
        return fmt::format("exit code: {}", *status.code);
    return fmt::format("signal: {}", status.signal.value_or(0));
}

// Starts the installer and waits for it, its output pumped into `tail`. Cancelled kills its process group.
Status run_installer_process(AppState& state, EventEmitter& events, std::string const& id, fs::path const& jar,
                             core::JavaRuntime const& java, CancelFlag const& cancel)
{
    auto const game = game_folder(state.layout);
    core::ProcessSpec spec;
    spec.program = java.path;
    spec.args = { "-jar", jar.string(), "--installClient", game.string() };
    spec.working_directory = game;
    spec.stdout_mode = core::StdioMode::Pipe;
    spec.stderr_mode = core::StdioMode::Pipe;
    auto child = core::spawn_process(spec);
    if (!child)
        return fail(core::CoreError::process(
            fmt::format("could not start {} with {}: {}", jar.string(), java.path, child.error().message())));

    auto tail = std::make_shared<OutputTail>();
    std::vector<core::JobHandle<void>> pumps;
    std::array<core::UniqueFd, 2> streams { child->take_stdout(), child->take_stderr() };
    for (auto& fd : streams)
        pumps.push_back(state.runtime.spawn_blocking([&events, id, tail, fd = std::move(fd)] {
            pump_installer_output(fd.get(), events, id, *tail);
        }));
    // A cancelled or failing installer is ended and reaped before the step reports why.
    auto const end_installer = [&] {
        core::warn_on_failure(child->kill(), "orvane::install", "the installer could not be ended");
        core::warn_on_failure(child->wait(), "orvane::install", "the installer could not be reaped");
    };
    auto const finish = [&](Status outcome) {
        for (auto& pump : pumps)
            static_cast<void>(pump.wait());
        return outcome;
    };

    while (true) {
        if (cancel->requested()) {
            end_installer();
            return finish(fail(core::CoreError::cancelled()));
        }
        auto ended = child->wait_for(exit_poll_interval);
        if (!ended) {
            end_installer();
            return finish(fail(core::CoreError::process(ended.error().message())));
        }
        if (!*ended)
            continue;
        auto status = finish({});
        if (!(*ended)->success())
            return fail(core::CoreError::process(fmt::format("the installer exited with {}. Last output:\n{}",
                                                             describe_exit(**ended), tail->joined())));
        return status;
    }
}

Status move_version_folder(core::DataLayout const& layout, fs::path const& produced_dir, std::string const& id)
{
    auto const target = ORVANE_TRY(core::safe_join(layout.versions_dir(), id));
    std::error_code error;
    if (fs::path(produced_dir).lexically_normal() != target.lexically_normal()) {
        fs::remove_all(target, error);
        if (error)
            return fail(core::CoreError::io(target, error));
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

// What the versions folder held before the installer ran: its folders, and the bytes of the document under the
// version's final name when there was one.
struct VersionsBefore {
    std::set<std::string> folders;
    std::optional<std::string> document;
};

std::optional<std::string> document_bytes(fs::path const& file)
{
    auto bytes = core::read_document_file(file);
    if (!bytes)
        return std::nullopt;
    return std::move(*bytes);
}

// After a failed run, what the installer wrote must neither count as installed (its document names a parent
// and launches without it) nor stay where the next run would not look for it: the document under the final name
// goes unless it is the one that was there before, and a version folder the installer named itself goes whole.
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
    std::error_code ignored;
    if (produced && produced->parent_path().lexically_normal() != final_document->parent_path().lexically_normal()) {
        // Only the installer's own: a folder another install made meanwhile names no parent.
        auto const document = minecraft::read_version_json(*produced);
        if (document && document->inherits_from == mc_version)
            fs::remove_all(produced->parent_path(), ignored);
    }
    if (fs::exists(*final_document, ignored) && document_bytes(*final_document) != before.document)
        fs::remove(*final_document, ignored);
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
    while (!held.try_lock_for(exit_poll_interval))
        ORVANE_TRY(check_not_cancelled(run.cancel));
    auto const final_document = ORVANE_TRY(minecraft::version_json_path(layout, run.id));
    VersionsBefore const before { minecraft::list_version_folders(layout), document_bytes(final_document) };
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
        // Until the finished document is saved, nothing under the final name may pass for the installed version.
        std::error_code error;
        fs::remove(final_document, error);
        if (error)
            return fail(core::CoreError::io(final_document, error));
        ORVANE_TRY(move_version_folder(layout, produced_dir, run.id));
        // The flattened document runs from its own folder: its client jar and natives go there, whatever libraries
        // the installer named with an address are checked, and the ones it placed itself must be there.
        ORVANE_TRY(fetch_version_files(run.state, run.events, run.id, finalized, run.cancel));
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
