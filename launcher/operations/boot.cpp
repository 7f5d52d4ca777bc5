/*
 * Detects the machine's hardware and Java runtimes, keeps them in AppState and announces them with
 * a heap recommendation. start_boot_task runs emit_system_details in the background, which goes
 * through ensure_system_detected and, when needed, detect_system. Every detection runs under
 * refresh_lock, so a caller that waited for one can take its result instead of starting another.
 */
#include "operations/boot.hpp"

#include "bridge/events.hpp"
#include "state/system_cache.hpp"

#include <orvane/core/log.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::launcher {

namespace {

constexpr auto system_target = "orvane::system";
constexpr std::uint64_t reserved_for_system_mb = 1536;
constexpr std::uint64_t min_recommended_mb = 1024;
constexpr std::uint64_t max_recommended_mb = 16384;

} // namespace

std::uint32_t recommended_memory_mb(std::uint64_t total_memory_mb)
{
    // A total of 16000 MB gives (16000 - 1536) / 2 = 7232. At 1536 or less the spare is 0 instead
    // of wrapping round, and the clamp raises it to 1024.
    auto const spare = total_memory_mb > reserved_for_system_mb ? total_memory_mb - reserved_for_system_mb : 0;
    return static_cast<std::uint32_t>(std::clamp(spare / 2, min_recommended_mb, max_recommended_mb));
}

namespace {

// Holding the refresh lock.
std::optional<SystemSnapshot> detect_system(AppState& state)
{
    // Both jobs are started before either is waited for; that is what makes them run in parallel.
    auto hardware_job = state.runtime.spawn_blocking([detector = state.detector] { return detector->detect_hardware(); });
    auto java_job = state.runtime.spawn_blocking(
        [detector = state.detector, java_dir = state.layout.java_dir()] { return detector->detect_java({ java_dir }); });
    // Both results are collected before either is checked, so a failure of one never leaves the
    // other running.
    auto hardware = hardware_job.wait();
    auto java = java_job.wait();
    if (!hardware) {
        ORVANE_LOG_WARN(system_target, fmt::format("hardware detection failed: {}", hardware.error().text()));
        return std::nullopt;
    }
    if (!java) {
        ORVANE_LOG_WARN(system_target, fmt::format("Java detection failed: {}", java.error().text()));
        return std::nullopt;
    }
    // Reached only when both succeeded, so a failed refresh keeps the earlier values.
    state.hardware.replace(*hardware);
    state.java.replace(*java);
    state.system_detected = true;
    system_cache_store(state.layout, *hardware, *java);
    return SystemSnapshot { std::move(*hardware), std::move(*java) };
}

} // namespace

std::optional<SystemSnapshot> boot_task(AppState& state)
{
    auto const refreshing = state.refresh_lock.acquire();
    return detect_system(state);
}

std::optional<SystemSnapshot> ensure_system_detected(AppState& state)
{
    auto const refreshing = state.refresh_lock.acquire();
    // Read after the lock is taken, so a detection that finished during the wait is seen here.
    if (state.system_detected) {
        auto hardware = state.hardware.copy();
        auto java = state.java.copy();
        if (hardware && java)
            return SystemSnapshot { std::move(*hardware), std::move(*java) };
    }
    return detect_system(state);
}

void emit_system_details(AppState& state, EventEmitter& events)
{
    if (!ensure_system_detected(state))
        return;
    auto const elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(state.clock() - state.started_at);
    ORVANE_LOG_INFO("orvane::boot",
        fmt::format("startup: hardware and Java refreshed {} ms after process start", elapsed.count()));
    auto hardware = state.hardware.copy();
    auto java = state.java.copy().value_or(std::vector<JavaRuntime> {});
    if (!hardware)
        return;
    auto const recommended = recommended_memory_mb(hardware->total_memory_mb);
    events.emit(events::system_details, SystemDetails { std::move(*hardware), std::move(java), recommended });
}

void start_boot_task(std::shared_ptr<AppState> state, EventEmitter& events)
{
    // Taken before state is moved into the task, which then keeps the AppState alive.
    auto& runtime = state->runtime;
    (void)runtime.spawn_blocking([state = std::move(state), &events] { emit_system_details(*state, events); });
}

} // namespace orvane::launcher
