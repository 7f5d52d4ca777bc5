/*
 * Installs or replaces a server's jar: resolves the download for its software, fetches it into a
 * staging file and swaps it in with a way back. server_install takes the change claim,
 * install_server adds the operation lock and the running check, fetch_and_swap does the
 * cancellable work, and swap_in moves the files and stores the record. One task row travels
 * through these steps, updated by the progress sink and closed with a final status. A cancel
 * reaches the install only through a key both sides build from the server's id.
 */
#include "commands/servers/server_commands.hpp"

#include "bridge/outcome_error.hpp"
#include "operations/install/install_version.hpp"
#include "state/accessors.hpp"
#include "state/runs_elsewhere.hpp"
#include "state/thing_claims.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/core/uuid.hpp>
#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/net/download.hpp>
#include <orvane/net/url.hpp>
#include <orvane/servers/server_jar.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

using servers::ServerJarArtifact;
using servers::ServerSoftware;

// Paper's service answers with jar addresses on its data host.
constexpr std::string_view paper_jar_host = "fill-data.papermc.io";

constexpr auto progress_write_interval = std::chrono::milliseconds(300);

// Registration and cancel request must build the same key; for the id "a1" both get
// "server-install:a1".
std::string install_cancel_key(std::string_view server_id) { return fmt::format("server-install:{}", server_id); }

// The process id and random UUID give each install its own row, so a retry does not overwrite the
// row of an earlier attempt. The URL stays empty until fetch_and_swap knows the artifact.
db::DownloadTask new_task_row(db::ServerRow const& server, ServerSoftware software, fs::path const& jar)
{
    auto const now = core::now_rfc3339();
    return { fmt::format("server:{}:{}:{}", server.id, ::getpid(), core::random_uuid_v4()), "server",
        fmt::format("{} \u00b7 {} {}", server.name, servers::software_display_name(software), server.mc_version), "",
        core::utf8_lossy(jar.string()), std::nullopt, std::nullopt, 0, db::DownloadStatus::Running, std::nullopt, now,
        now };
}

// Jars without a published digest are trusted for their source alone: https, the publisher's own hosts, and no
// redirect off them (the check applies to every redirect too).
net::HttpClient publisher_client(AppState& state, ServerSoftware software)
{
    std::vector<std::string> hosts;
    // A root that does not parse adds no host to the list.
    auto const add_root = [&](std::string const& root) {
        if (auto const url = net::parse_url(root))
            hosts.push_back(url->host);
    };
    switch (software) {
    // Vanilla keeps the plain client without a host list: its version document publishes a SHA-1
    // for the server jar, which the download can be checked against.
    case ServerSoftware::Vanilla:
        return state.http_client;
    case ServerSoftware::Paper:
        add_root(state.endpoints.paper);
        hosts.emplace_back(paper_jar_host);
        break;
    case ServerSoftware::Purpur:
        add_root(state.endpoints.purpur);
        break;
    case ServerSoftware::Fabric:
        add_root(state.endpoints.fabric_meta);
        break;
    }
    return state.http_client.with_source_check(net::allow_https_hosts(std::move(hosts)));
}

// A non-blank build in the record pins the loader. Otherwise the first stable entry in the
// listing's order wins: for 0.3 (unstable), 0.2 (stable), 0.1 (stable) the answer is 0.2. A
// listing with no stable entry is an error, not a fallback to an unstable loader.
Result<std::string> fabric_loader(AppState& state, db::ServerRow const& server)
{
    if (server.build && !core::is_blank(*server.build))
        return *server.build;
    minecraft::LoaderSources const sources { state.http_client, state.endpoints };
    auto const loaders = ORVANE_TRY(minecraft::fabric_loader_versions(sources, server.mc_version));
    auto const stable = std::find_if(loaders.begin(), loaders.end(), [](auto const& entry) { return entry.stable; });
    if (stable == loaders.end())
        return fail(core::CoreError::not_found(fmt::format("a Fabric loader for Minecraft {}", server.mc_version)));
    return stable->version;
}

// Every request carries the install's cancel flag, so a cancel ends the resolution where it waits.
Result<ServerJarArtifact> resolve_server_jar(AppState& state, ServerSoftware software, db::ServerRow const& server,
                                             net::HttpClient const& client, CancelFlag const& cancel)
{
    auto const& mc = server.mc_version;
    switch (software) {
    case ServerSoftware::Vanilla: {
        auto const summary = ORVANE_TRY(resolve_version_summary(state, mc));
        // The summary lookup above is given no cancel token, so a cancel made during it is noticed
        // here, before the next request.
        ORVANE_TRY(check_not_cancelled(cancel));
        auto const document = ORVANE_TRY(minecraft::fetch_version_document(client, summary, cancel->token()));
        return servers::vanilla_server_artifact(document, mc);
    }
    case ServerSoftware::Paper: {
        auto const body = ORVANE_TRY(net::get_bytes(client, servers::paper_builds_url(state.endpoints.paper, mc),
                                                    cancel->token()));
        return servers::paper_artifact(body, mc);
    }
    case ServerSoftware::Purpur: {
        auto const body = ORVANE_TRY(net::get_bytes(client, servers::purpur_version_url(state.endpoints.purpur, mc),
                                                    cancel->token()));
        return servers::purpur_artifact(body, state.endpoints.purpur, mc);
    }
    // Fabric needs two versions, the loader and the installer, and the jar's address is built from
    // both together with the Minecraft version.
    case ServerSoftware::Fabric: {
        auto const loader = ORVANE_TRY(fabric_loader(state, server));
        // As with Vanilla, the loader lookup takes no token, so the flag is checked once it
        // returns.
        ORVANE_TRY(check_not_cancelled(cancel));
        auto const body = ORVANE_TRY(net::get_bytes(
            client, servers::fabric_installers_url(state.endpoints.fabric_meta), cancel->token()));
        auto const installer = ORVANE_TRY(servers::fabric_installer_version(body));
        return servers::fabric_artifact(state.endpoints.fabric_meta, mc, loader, installer);
    }
    }
    // The four cases all return, so only a value outside them gets here.
    return fail(core::CoreError::invalid_input(fmt::format("unknown software: {}", server.software)));
}

// Moves `from` to `to`, failing as an I/O error naming `named`.
Status move_file(fs::path const& from, fs::path const& to, fs::path const& named)
{
    // The error_code overload reports a failed rename as a value instead of throwing, which lets
    // it become a Status.
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        return fail(core::CoreError::io(named, error));
    return {};
}

// The new jar in place of the old one (kept under backups), then the record; a failed record puts the old jar back.
Result<ServerInstallResult> swap_in(AppState& state, db::ServerRow const& server, ServerSoftware software,
                                    ServerJarArtifact const& artifact, fs::path const& staging, bool verified)
{
    fs::path const dir(server.dir);
    auto const jar = dir / artifact.file_name;
    std::optional<fs::path> previous;
    std::error_code error;
    // No jar yet, as on a first install, leaves `previous` empty, and the rollback below then has
    // nothing to put back.
    if (fs::is_regular_file(jar, error)) {
        auto const folder = servers::server_backups_dir(state.layout.backups_dir(), server.id);
        ORVANE_TRY(core::create_own_folders(state.layout, folder));
        // The name is built from the current time, and the move refuses to replace an existing
        // file, so a jar kept earlier is not overwritten.
        auto const target = folder / servers::previous_jar_name(std::chrono::system_clock::now(), artifact.file_name);
        ORVANE_TRY(core::move_file_no_replace(jar, target));
        previous = target;
    }
    ORVANE_TRY(move_file(staging, jar, jar));

    auto updated = server;
    // An artifact without a build leaves the recorded one alone: a record at "120" becomes "135"
    // if the artifact says "135", and stays "120" if it says nothing.
    if (artifact.build)
        updated.build = artifact.build;
    if (auto saved = state.db.save_server(updated); !saved) {
        auto const& failure = saved.error();
        // The new jar goes back to its staging name first, because the old one can only return to
        // a free name. and_then skips the second move if the first fails, and the error then tells
        // where the old jar lies.
        if (previous) {
            // The backups may be on another disk, where only a move to a free name is whole.
            auto back = move_file(jar, staging, staging).and_then([&] { return core::move_file_no_replace(*previous, jar); });
            if (!back)
                return fail(core::CoreError::other(fmt::format("{}; the previous JAR is at {}: {}", failure.message(),
                                                               core::utf8_lossy(previous->string()),
                                                               back.error().message())));
        } else if (auto back = move_file(jar, staging, staging); !back) {
            return fail(core::CoreError::other(
                fmt::format("{}; the new JAR could not be unstaged: {}", failure.message(), back.error().message())));
        }
        // The files are back as they were, so the caller gets the record's own error.
        return fail(failure);
    }
    auto const display = servers::software_display_name(software);
    // A jar installed without a published digest is logged as a warning, so the activity list
    // shows which installs had no hash to check.
    state.db.log_activity(verified ? "info" : "warning", "server",
                          fmt::format("installed {} {} for {}", display, server.mc_version, server.name),
                          verified ? "hash verified" : "the publisher offers no checksum for this artifact");
    return ServerInstallResult { updated.build, verified, std::string(servers::software_wire_name(software)) };
}

// Everything between the cancel flag's registration and its removal.
Result<ServerInstallResult> fetch_and_swap(AppState& state, db::ServerRow const& server, ServerSoftware software,
                                           ServerInstallTask& task, CancelFlag const& cancel)
{
    // The same client resolves the artifact and downloads it, so the host list for this software
    // covers both.
    auto const client = publisher_client(state, software);
    auto const artifact = ORVANE_TRY(resolve_server_jar(state, software, server, client, cancel));
    ORVANE_TRY(check_not_cancelled(cancel));
    // Staging in the server's own folder keeps the final rename within one folder, so the jar
    // appears whole under its name and not as a partial copy.
    auto const staging = fs::path(server.dir) / servers::staging_jar_name(artifact.url);
    net::DownloadItem const item { .url = artifact.url, .dest = staging, .sha1 = artifact.sha1, .sha256 = artifact.sha256 };
    // Says only that a digest was published. It is read after download_file has succeeded with
    // both digests in `item`, which is what lets swap_in report "hash verified".
    bool const verified = artifact.sha1 || artifact.sha256;
    task.row.url = artifact.url;
    task.row.expected_sha1 = artifact.sha1;
    task.row.updated_at = core::now_rfc3339();
    ORVANE_TRY(state.db.upsert_download_task(task.row));

    // Built on the cancel flag's source, so a cancel request can stop a transfer in progress.
    net::Downloader const downloader(client, cancel->source());
    // The downloader reports done before total, while the sink takes total before done. `task` is
    // captured by reference, so install_server later stores the last counters seen here.
    ORVANE_TRY(net::download_file(downloader, item, [&](std::uint64_t done, std::optional<std::uint64_t> total) {
        save_server_download_progress(state, task, total, done, std::chrono::steady_clock::now());
    }));
    // A complete staging file stays for the next install.
    ORVANE_TRY(check_not_cancelled(cancel));
    return swap_in(state, server, software, artifact, staging, verified);
}

db::DownloadStatus final_status(Result<ServerInstallResult> const& outcome)
{
    if (outcome)
        return db::DownloadStatus::Done;
    return outcome.error().kind() == core::ErrorKind::Cancelled ? db::DownloadStatus::Cancelled
                                                                : db::DownloadStatus::Failed;
}

// Refusals come before the task row and the "installing" event, so a refused install leaves
// neither behind. Once the cancel flag is registered, errors are kept in `outcome` instead of
// returned, so the flag is removed, the row closed and "stopped" sent after a failure too.
minecraft::Outcome<ServerInstallResult> install_server(AppState& state, EventEmitter& events,
                                                       std::string const& server_id)
{
    auto const operation = begin_server_operation(state, server_id);
    if (!operation)
        return tl::unexpected(operation.error());
    auto const running_here = core::CoreError::invalid_input("stop the server before replacing its jar");
    // Checked under the operation lock, which a start also needs, so a server found stopped here
    // cannot be started by this launcher during the install.
    auto const stopped = refuse_write_under_run(state, core::ClaimedThing::Server, server_id, running_here);
    if (!stopped)
        return tl::unexpected(stopped.error());
    auto const server = ORVANE_TRY(state.db.get_server(server_id));
    auto const software = servers::parse_server_software(server.software);
    // Unknown software is refused before the folder is created or a row is stored.
    if (!software)
        return fail(core::CoreError::invalid_input(fmt::format("unknown software: {}", server.software)));
    fs::path const dir(server.dir);
    ORVANE_TRY(core::create_folders(dir));
    ServerInstallTask task { new_task_row(server, *software, dir / "server.jar"), std::nullopt };
    ORVANE_TRY(state.db.upsert_download_task(task.row));

    auto const key = install_cancel_key(server_id);
    auto const cancel = begin_cancellable(state, key);
    emit_server_state(state, events, server_id, "installing");
    auto outcome = fetch_and_swap(state, server, *software, task, cancel);
    end_cancellable(state, key, cancel);

    // Replaces Running, the status the row was created with; a cancel is told apart from a failure
    // by the error's kind.
    task.row.status = final_status(outcome);
    task.row.error = outcome ? std::nullopt : std::optional<std::string>(outcome.error().message());
    task.row.updated_at = core::now_rfc3339();
    // The result is held back so that "stopped" is sent even if this write fails.
    auto const stored = state.db.upsert_download_task(task.row);
    emit_server_state(state, events, server_id, "stopped", task.row.error);
    // A failed install answers with its own error; the row's storage error is returned only when
    // the install itself succeeded.
    if (outcome && !stored)
        return fail(stored.error());
    return outcome;
}

} // namespace

// At most one write per interval; the first report is always stored. A failed write only costs the bar.
void save_server_download_progress(AppState& state, ServerInstallTask& task, std::optional<std::uint64_t> total,
                                   std::uint64_t done, std::chrono::steady_clock::time_point now)
{
    // A report without a total keeps the last known one instead of clearing it.
    if (total)
        task.row.bytes_total = total;
    task.row.bytes_done = done;
    // The counters above are already updated, so a skipped write loses nothing: the next one
    // carries them. With reports at 0, 120, 299 and 300 ms, those at 0 and 300 are stored.
    if (task.last_write && now - *task.last_write < progress_write_interval)
        return;
    task.row.updated_at = core::now_rfc3339();
    if (auto stored = state.db.upsert_download_task(task.row); !stored)
        ORVANE_LOG_WARN("orvane::server", "could not save server download progress",
                        { { "id", task.row.id }, { "error", stored.error().message() } });
    // Set after a failed write too, so a failing database is tried again after the interval and
    // not on each report.
    task.last_write = now;
}

CommandResult<ServerInstallResult> server_install(AppState& state, EventEmitter& events, args::ServerInstall const& args)
{
    // Held until the result is returned, so it covers the download as well as the swap.
    auto const claim = ORVANE_TRY_COMMAND(claim_change(state, core::ClaimedThing::Server, args.id));
    return ORVANE_TRY_COMMAND(install_server(state, events, args.id));
}

// Does not ask for the operation lock, because the install holds it throughout and the request
// would be refused as busy.
CommandResult<bool> server_install_cancel(AppState& state, args::ServerInstallCancel const& args)
{
    return request_cancel(state, install_cancel_key(args.id));
}

} // namespace orvane::launcher
