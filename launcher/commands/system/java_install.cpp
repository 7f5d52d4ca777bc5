#include "commands/system/system_commands.hpp"

#include "bridge/events.hpp"
#include "operations/boot.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/jdk_archive.hpp>
#include <orvane/minecraft/jdk_package.hpp>
#include <orvane/minecraft/rules.hpp>
#include <orvane/net/download.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

constexpr std::uint32_t default_java_major = 21;
constexpr std::uint32_t min_java_major = 8;
constexpr std::uint32_t max_java_major = 25;

// Adoptium's packages are GitHub release assets: the link names github.com, which redirects to one of the two
// asset download hosts.
constexpr std::array<std::string_view, 3> java_package_hosts { "github.com", "objects.githubusercontent.com",
                                                               "release-assets.githubusercontent.com" };

// The allowed-source check of Java downloads: the catalogue's own host and the hosts its packages come from,
// https only. The catalogue host follows its configured root, so an https override of it stays reachable.
net::SourceCheck java_download_check(net::ServiceEndpoints const& endpoints)
{
    std::vector<std::string> hosts(java_package_hosts.begin(), java_package_hosts.end());
    if (auto const catalogue = net::parse_url(endpoints.adoptium))
        hosts.push_back(catalogue->host);
    return net::allow_https_hosts(std::move(hosts));
}

Status check_installable_major(std::uint32_t major)
{
    if (major < min_java_major || major > max_java_major)
        return fail(CoreError::invalid_input(fmt::format("Java {} is not a version this launcher can install", major)));
    return {};
}

Result<minecraft::JdkPackage> fetch_jdk_package(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                                std::uint32_t major, std::stop_token const& stop)
{
    auto const architecture = minecraft::adoptium_architecture(minecraft::launch_rule_environment().arch);
    auto const body = ORVANE_TRY(net::get_bytes(
        client, minecraft::adoptium_assets_url(endpoints.adoptium, major, architecture), stop));
    return minecraft::select_adoptium_package(body, major);
}

// `<root>/java/.download`, created with the `java` folder above it.
Result<fs::path> ensure_download_folder(core::DataLayout const& layout)
{
    auto const java = layout.java_dir();
    ORVANE_TRY(core::create_folders(java));
    auto downloads = java / ".download";
    ORVANE_TRY(core::create_folders(downloads));
    return downloads;
}

// Every report of the engine becomes one event, unthrottled: a JDK is one file, and the front end draws its bar
// from these alone.
Status download_archive(net::HttpClient const& client, EventEmitter& events, minecraft::JdkPackage const& package,
                        fs::path const& archive, StopRequest const& stop)
{
    // No cancel command stops a Java installation; only the launcher's exit does.
    net::Downloader const downloader(client, stop.source());
    auto const progress = [&events, major = package.major](std::uint64_t done, std::optional<std::uint64_t> total) {
        events.emit(events::java_progress, JavaProgress { major, done, total.value_or(0) });
    };
    net::DownloadItem const item { .url = package.link, .dest = archive, .sha256 = package.checksum, .size = package.size };
    return net::download_file(downloader, item, progress);
}

Result<fs::path> unpack_on_pool(AppState& state, fs::path const& archive, std::string const& release_name)
{
    auto job = state.runtime.spawn_blocking([archive, java = state.layout.java_dir(), release_name] {
        return minecraft::extract_jdk_archive(archive, java, release_name);
    });
    auto outcome = job.wait();
    if (!outcome)
        return fail(CoreError::other(fmt::format("extracting the JDK failed: {}", outcome.error().text())));
    return std::move(*outcome);
}

// Fetch, verify and unpack, then note it in the activity log. A failure leaves the archive (or its `.part`
// file) in `.download` for the next attempt to verify or resume.
Status install_jdk(AppState& state, EventEmitter& events, std::uint32_t major)
{
    ORVANE_TRY(check_installable_major(major));
    auto const client = state.http_client.with_source_check(java_download_check(state.endpoints));
    StopRequest const stop(state.exit.get_token());
    auto const package = ORVANE_TRY(fetch_jdk_package(client, state.endpoints, major, stop.token()));
    auto const downloads = ORVANE_TRY(ensure_download_folder(state.layout));
    auto const archive = downloads / fmt::format("{}.tar.gz", core::sanitize_folder_name(package.release_name));
    ORVANE_TRY(download_archive(client, events, package, archive, stop));
    if (stop.requested())
        return fail(CoreError::cancelled());
    auto const java = ORVANE_TRY(unpack_on_pool(state, archive, package.release_name));
    // The runtime is in place: a leftover archive only costs disk space, and the log is a courtesy.
    core::remove_ignoring_failure(archive);
    state.db.log_activity("info", "runtime", fmt::format("installed Java {} ({})", major, package.release_name),
                          core::utf8_lossy(java.string()));
    return {};
}

} // namespace

CommandResult<std::vector<JavaRuntime>> java_install(AppState& state, EventEmitter& events,
                                                     args::JavaInstall const& args)
{
    auto const installing = state.java_install_lock.try_acquire();
    if (!installing)
        return tl::unexpected(command_error("java_install_in_progress", "A Java installation is already in progress."));
    ORVANE_TRY_COMMAND(install_jdk(state, events, args.major.value_or(default_java_major)));
    // A failed detection stores nothing: the answer is then the list held before the installation.
    (void)boot_task(state);
    return state.java.copy().value_or(std::vector<JavaRuntime> {});
}

} // namespace orvane::launcher
