// One download phase of a version install ("version": jar, libraries, natives, index, logging configuration;
// "assets": the asset objects): bounded concurrency, progress, the phase's download-task row and cancellation.
#pragma once

#include "commands/event_emitter.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// Which items of a list are in place and verified, found before their phase begins.
struct CheckedItems {
    std::vector<std::uint8_t> in_place; // One flag per item, in list order.
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Checks which of `items` are in place and verified, on every core, reporting no progress. Cancelled when `cancel`
// is set. Blocks; a task thread.
[[nodiscard]] Result<CheckedItems> check_items_in_place(AppState& state,
                                                        std::vector<minecraft::PlannedDownload> const& items,
                                                        CancelFlag const& cancel);

// Fetches `items` with at most `downloadConcurrency` transfers at once, started in list order, and returns how
// many finished (downloaded, or already present and verified; those checks run on every core). An item without a published digest is checked
// against the `.sha1` its repository publishes beside it, when there is one. The row "{version_id}:{stage}" is
// `running` during the phase and `done` or `failed` (with the first error's text) after it; a failure to write
// it is only logged. The first error stops the phase: no further item starts, running transfers are dropped
// (their `.part` files stay for the next install). `cancel` set ends the phase with Cancelled. One forced
// progress report closes the phase. An empty list returns 0 and writes nothing. `checked`, when given, is what
// check_items_in_place found of `items`: those items count as done without a second check. Blocks; a task thread.
[[nodiscard]] Result<std::uint64_t> run_download_batch(AppState& state, EventEmitter& events,
                                                       std::string_view version_id, std::string_view stage,
                                                       std::vector<minecraft::PlannedDownload> const& items,
                                                       CancelFlag const& cancel,
                                                       std::optional<CheckedItems> checked = std::nullopt);

} // namespace orvane::launcher
