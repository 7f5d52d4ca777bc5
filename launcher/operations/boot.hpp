// The refresh of the machine's hardware and Java runtimes: run once right after start (announcing the result
// to the front end with `system:details`) and again on demand by the system and Java-install commands.
#pragma once

#include "bridge/event_emitter.hpp"
#include "bridge/records/system.hpp"
#include "state/app_state.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::launcher {

// (total - 1536) / 2, kept between 1024 and 16384 MB. Pure.
[[nodiscard]] std::uint32_t recommended_memory_mb(std::uint64_t total_memory_mb);

struct SystemSnapshot {
    HardwareInfo hardware;
    std::vector<JavaRuntime> java;
};

// Detects hardware and Java in parallel on the blocking pool, one refresh at a time. When both succeed, stores
// them in the state, rewrites the system cache and returns them; when either job fails, logs a warning and
// changes nothing. Blocks until done; any thread but the blocking pool's last free one.
[[nodiscard]] std::optional<SystemSnapshot> boot_task(AppState& state);

// This run's hardware and Java: waits for a detection in progress and takes its result, and detects (as
// boot_task) only when none has succeeded yet, so the start-up refresh and the front end's first question on a
// first start share one detection. Blocks; any thread but the blocking pool's last free one.
[[nodiscard]] std::optional<SystemSnapshot> ensure_system_detected(AppState& state);

// The start-up refresh: ensure_system_detected, then (on success) the `system:details` event. Blocks; see start_boot_task.
void emit_system_details(AppState& state, EventEmitter& events);

// Runs emit_system_details as a task on the state's runtime and returns at once: the start never waits for the
// Java probes. `events` must outlive the runtime's tasks.
void start_boot_task(std::shared_ptr<AppState> state, EventEmitter& events);

} // namespace orvane::launcher
