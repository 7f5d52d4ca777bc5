// A check of a phase's items begun before the phase: the asset objects are checked while the version phase runs.
// The asset phase then waits for that check instead of stopping it and checking the rest itself, so no item is
// checked twice and the cores do not idle while one check winds down and the next starts. What the check finds is
// counted out of sight until the phase shows it.
#pragma once

#include "bridge/event_emitter.hpp"
#include "operations/install/download_batch.hpp"
#include "operations/install/install_progress.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::launcher {

class CheckAhead {
public:
    // Starts checking `items` as check_items_in_place does, on the blocking pool. Once `stop` is set no further
    // item is begun.
    CheckAhead(AppState& state, std::shared_ptr<std::vector<minecraft::PlannedDownload> const> items,
               CancelFlag stop);
    CheckAhead(CheckAhead const&) = delete;
    CheckAhead& operator=(CheckAhead const&) = delete;
    // Waits for the check to end, unless `wait` did.
    ~CheckAhead();

    // From now on each item found in place counts into `tracker` and is reported through `events`, starting with
    // what was found so far. Any thread.
    void show(std::shared_ptr<ProgressTracker> tracker, EventEmitter& events);

    // Waits for the check to end: what it found (items it had not reached when stopped are Unchecked). Errors of
    // the check. Once. Blocks; a task thread.
    [[nodiscard]] Result<CheckedItems> wait();

private:
    struct Finds; // Shared with the checking threads.
    std::shared_ptr<Finds> m_finds;
    std::optional<core::JobHandle<Result<CheckedItems>>> m_check;
};

} // namespace orvane::launcher
