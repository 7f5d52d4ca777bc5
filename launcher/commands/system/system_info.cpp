/*
 * Builds the answer about the launcher and its machine from the hardware and Java records held in
 * the state. Detection runs first when the caller asks for it or when either record is missing,
 * and both records are then read again. The two log lines measure how long after process start the
 * request arrived and was answered.
 */
#include "commands/system/system_commands.hpp"

#include "operations/boot.hpp"

#include <orvane/core/log.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <chrono>

namespace orvane::launcher {

namespace {

constexpr std::string_view app_version = "1.0.0";

std::int64_t milliseconds_since_start(AppState const& state)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(state.clock() - state.started_at).count();
}

} // namespace

CommandResult<SystemInfo> system_info(AppState& state, args::SystemInfo const& args)
{
    ORVANE_LOG_INFO("orvane::boot",
                    fmt::format("startup: UI connected {} ms after process start", milliseconds_since_start(state)));
    auto hardware = state.hardware.copy();
    auto java = state.java.copy();
    bool const refresh = args.refresh.value_or(false);
    if (refresh || !hardware || !java) {
        // A refresh waits behind a detection already running, then detects again: the answer is never older than
        // the call. A first start takes the start-up refresh's detection rather than probing the machine twice.
        (void)(refresh ? boot_task(state) : ensure_system_detected(state));
        // The outcome of the detection is ignored above; what it stored shows up here, and a
        // record that is still absent stays empty.
        hardware = state.hardware.copy();
        java = state.java.copy();
    }
    // Only the hardware record is required. A missing Java record becomes an empty list in the
    // answer.
    if (!hardware)
        return tl::unexpected(command_error("hardware_failed", "the hardware scan did not complete"));
    ORVANE_LOG_INFO("orvane::boot", fmt::format("startup: first UI request answered {} ms after process start",
                                                milliseconds_since_start(state)));
    auto schema_version = ORVANE_TRY_COMMAND(state.db.schema_version());
    // Worked out before `hardware` is moved into the answer below.
    auto const recommended = recommended_memory_mb(hardware->total_memory_mb);
    return SystemInfo { std::string(app_version),
                        core::utf8_lossy(state.layout.root.string()),
                        schema_version,
                        std::move(*hardware),
                        std::move(java).value_or(std::vector<JavaRuntime> {}),
                        recommended };
}

} // namespace orvane::launcher
