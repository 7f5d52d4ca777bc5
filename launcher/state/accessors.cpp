#include "state/accessors.hpp"

#include "state/manifest_copy.hpp"

#include <orvane/core/log.hpp>
#include <orvane/net/http_client.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

constexpr std::string_view manifest_path = "/mc/game/version_manifest_v2.json";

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

Result<ServerOperationGuard> begin_server_operation(AppState& state, std::string_view server_id)
{
    auto lock = server_operation_lock(state, server_id);
    auto guard = lock->try_acquire();
    if (!guard)
        return fail(core::CoreError::invalid_input("another operation is in progress for this server"));
    return ServerOperationGuard(std::move(lock), std::move(*guard));
}

Result<minecraft::VersionManifest> version_manifest(AppState& state)
{
    // Held across the fetch on purpose: a second caller waits and then finds the fresh copy.
    return state.manifest_cache.with([&](std::optional<CachedManifest>& cache) -> Result<minecraft::VersionManifest> {
        auto const now = state.clock();
        if (cache && now - cache->fetched_at < manifest_max_age)
            return cache->manifest;
        auto const url = fmt::format("{}{}", state.endpoints.vendor_meta, manifest_path);
        auto fetched = net::get_json<minecraft::VersionManifest>(state.http_client, url);
        if (fetched) {
            cache = CachedManifest { *fetched, now };
            manifest_copy_store(state.layout, *fetched);
            return std::move(*fetched);
        }
        // After a restart the memory holds nothing yet: the copy on disk stands in, so an offline start still
        // lists the known versions. It is not taken into the memory cache, so the next call tries the network.
        auto stored = cache ? std::optional(cache->manifest) : manifest_copy_load(state.layout);
        if (!stored)
            return fail(std::move(fetched).error());
        ORVANE_LOG_WARN("orvane::state",
            fmt::format("version manifest refresh failed, using the cached copy: {}", fetched.error().message()));
        return std::move(*stored);
    });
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
    auto flag = std::make_shared<std::atomic<bool>>(false);
    state.cancel_flags.with([&](auto& flags) { flags.insert_or_assign(std::string(key), flag); });
    return flag;
}

bool request_cancel(AppState& state, std::string_view key)
{
    return state.cancel_flags.with([&](auto& flags) {
        auto const found = flags.find(key);
        if (found == flags.end())
            return false;
        found->second->store(true);
        return true;
    });
}

void end_cancellable(AppState& state, std::string_view key, CancelFlag const& flag)
{
    state.cancel_flags.with([&](auto& flags) {
        if (auto const found = flags.find(key); found != flags.end() && found->second == flag)
            flags.erase(found);
    });
}

} // namespace orvane::launcher
