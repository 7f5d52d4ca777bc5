// One download phase of a version install ("version": jar, libraries, natives, index, logging configuration;
// "assets": the asset objects): bounded concurrency, progress, the phase's download-task row and cancellation.
#pragma once

#include "bridge/event_emitter.hpp"
#include "operations/install/install_progress.hpp"
#include "operations/install/transfer_pool.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace orvane::launcher {

enum class ItemCheck : std::uint8_t { Unchecked, InPlace, Missing };

// What a check found of a list's items, one entry per item in list order; items it had not reached when it was
// stopped are Unchecked.
struct CheckedItems {
    std::vector<ItemCheck> items;
    std::uint64_t files = 0; // In place, and their bytes.
    std::uint64_t bytes = 0;
};

// Checks which of `items` are in place and verified, on every core, reporting no progress; `found`, when given, is
// told the size of each item in place, on the checking thread. Once `stop` is set no further item is begun and the
// answer holds what was found so far. Blocks; a task thread.
[[nodiscard]] Result<CheckedItems> check_items_in_place(AppState& state,
                                                        std::vector<minecraft::PlannedDownload> const& items,
                                                        CancelFlag const& stop,
                                                        std::function<void(std::uint64_t size)> const& found = {});

// Fetches `items` with at most `downloadConcurrency` transfers at once, started in list order, and returns how
// many finished (downloaded, or already present and verified; those checks run on every core). An item without a published digest is checked
// against the `.sha1` its repository publishes beside it, when there is one. The row "{version_id}:{stage}" is
// `running` during the phase and `done` or `failed` (with the first error's text) after it; a failure to write
// it is only logged. The first error stops the phase: no further item starts, running transfers are dropped
// (their `.part` files stay for the next install). `cancel` set ends the phase with Cancelled. One forced
// progress report closes the phase. An empty list returns 0 and writes nothing. The transfers run on `pool`,
// which may carry another phase's at the same time; `fetched` is told of each item the pool has put in place.
// Blocks; a task thread.
[[nodiscard]] Result<std::uint64_t> run_download_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                                       std::string_view version_id, std::string_view stage,
                                                       std::vector<minecraft::PlannedDownload> const& items,
                                                       CancelFlag const& cancel, ItemFetched fetched = {});

class CheckAhead;

// run_download_phase for items whose check began before the phase (`ahead`, on these very items): the phase shows
// that check's progress and waits for its end, checks only the items a stopped check had not reached, then fetches
// what is missing. Errors of the check too.
[[nodiscard]] Result<std::uint64_t> run_download_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                                       std::string_view version_id, std::string_view stage,
                                                       std::vector<minecraft::PlannedDownload> const& items,
                                                       CancelFlag const& cancel, CheckAhead& ahead);

// A phase whose transfers started before it begins: its items go to the pool at once (none is checked ahead:
// each transfer checks its own), and nothing is shown of it until finish_held_back_phase.
struct HeldBackPhase {
    std::shared_ptr<ProgressTracker> tracker;
    std::shared_ptr<PhaseTransfers> transfers;
};
[[nodiscard]] HeldBackPhase start_held_back_phase(TransferPool& pool, std::string_view version_id,
                                                  std::string_view stage,
                                                  std::vector<minecraft::PlannedDownload> items);

// The phase's turn, as run_download_phase reports one: its row, one report of what it did while held back, its
// progress, and its closing report and row. Blocks; a task thread.
[[nodiscard]] Result<std::uint64_t> finish_held_back_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                                           HeldBackPhase const& phase);

} // namespace orvane::launcher
