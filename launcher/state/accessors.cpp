#include "state/accessors.hpp"

#include "state/manifest_copy.hpp"

#include <orvane/core/log.hpp>
#include <orvane/net/http_client.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <utility>

namespace orvane::launcher {

namespace {

constexpr std::string_view manifest_path = "/mc/game/version_manifest_v2.json";

std::optional<minecraft::VersionManifest> fresh_manifest(AppState const& state)
{
    auto cache = state.manifest_cache.copy();
    if (cache && state.clock() - cache->fetched_at < manifest_max_age)
        return std::move(cache->manifest);
    return std::nullopt;
}

// One request to the service; a failure falls back to the copy in memory of any age, else to the one on disk.
Result<minecraft::VersionManifest> fetch_manifest(AppState& state)
{
    auto const now = state.clock();
    auto const url = fmt::format("{}{}", state.endpoints.vendor_meta, manifest_path);
    auto fetched = net::get_json<minecraft::VersionManifest>(state.http_client, url, state.exit.get_token());
    if (fetched) {
        state.manifest_cache.replace(CachedManifest { *fetched, now });
        manifest_copy_store(state.layout, *fetched);
        return std::move(*fetched);
    }
    // After a restart the memory holds nothing yet: the copy on disk stands in, so an offline start still lists
    // the known versions. It is not taken into the memory cache, so the next call tries the network.
    auto const stale = state.manifest_cache.copy();
    auto stored = stale ? std::optional(stale->manifest) : manifest_copy_load(state.layout);
    if (!stored)
        return fail(std::move(fetched).error());
    ORVANE_LOG_WARN("orvane::state",
        fmt::format("version manifest refresh failed, using the cached copy: {}", fetched.error().message()));
    return std::move(*stored);
}

} // namespace

core::Settings current_settings(AppState const& state)
{
    return state.settings.copy();
}

std::optional<auth::AccountSession> saved_tokens(AppState const& state)
{
    return state.signed_in.copy();
}

std::shared_ptr<core::TryLock> server_operation_lock(AppState& state, std::string_view server_id)
{
    return state.server_locks.with([&](auto& locks) {
        auto& entry = locks[std::string(server_id)];
        auto lock = entry.lock();
        if (!lock) {
            lock = std::make_shared<core::TryLock>();
            entry = lock;
        }
        return lock;
    });
}

ServerOperationGuard::ServerOperationGuard(std::shared_ptr<core::TryLock> lock, core::TryLock::Guard guard)
    : m_lock(std::move(lock))
    , m_guard(std::move(guard))
{
}

minecraft::Refusal server_busy()
{
    return { "server_busy", "another operation is in progress for this server" };
}

minecraft::Outcome<ServerOperationGuard> begin_server_operation(AppState& state, std::string_view server_id)
{
    auto lock = server_operation_lock(state, server_id);
    auto guard = lock->try_acquire();
    if (!guard)
        return minecraft::refuse(server_busy());
    return ServerOperationGuard(std::move(lock), std::move(*guard));
}

Result<minecraft::VersionManifest> version_manifest(AppState& state)
{
    if (auto cached = fresh_manifest(state))
        return std::move(*cached);
    std::promise<Result<minecraft::VersionManifest>> promise;
    auto const [outcome, leading] = state.manifest_fetch.with([&](std::optional<ManifestFetch>& fetch) {
        if (fetch)
            return std::pair(fetch->outcome, false);
        fetch = ManifestFetch { promise.get_future().share() };
        return std::pair(fetch->outcome, true);
    });
    // Asking again after the fetch in flight would only repeat its wait: its outcome is this caller's too.
    if (!leading)
        return outcome.get();
    // A fetch that ended between the first look and now has left its copy in the cache.
    auto fetched = fresh_manifest(state);
    auto result = fetched ? Result<minecraft::VersionManifest>(std::move(*fetched)) : fetch_manifest(state);
    promise.set_value(result);
    state.manifest_fetch.replace(std::nullopt);
    return result;
}

std::vector<core::JavaRuntime> java_runtimes(AppState& state)
{
    if (auto stored = state.java.copy())
        return std::move(*stored);
    auto job = state.runtime.spawn_blocking(
        [detector = state.detector, java_dir = state.layout.java_dir()] { return detector->detect_java({ java_dir }); });
    auto detected = job.wait().value_or(std::vector<core::JavaRuntime> {});
    state.java.replace(detected);
    return detected;
}

CancelFlag begin_cancellable(AppState& state, std::string_view key)
{
    auto flag = std::make_shared<StopRequest>(state.exit.get_token());
    state.cancel_flags.with([&](auto& flags) { flags.emplace(std::string(key), flag); });
    return flag;
}

bool request_cancel(AppState& state, std::string_view key)
{
    return state.cancel_flags.with([&](auto& flags) {
        auto const [first, last] = flags.equal_range(key);
        for (auto at = first; at != last; ++at)
            at->second->request();
        return first != last;
    });
}

void end_cancellable(AppState& state, std::string_view key, CancelFlag const& flag)
{
    state.cancel_flags.with([&](auto& flags) {
        auto const [first, last] = flags.equal_range(key);
        if (auto const found = std::find_if(first, last, [&](auto const& entry) { return entry.second == flag; });
            found != last)
            flags.erase(found);
    });
}

} // namespace orvane::launcher
