// The transfers of an install's download phases. At most `downloadConcurrency` run at once across every phase,
// claimed in the order the phases were added and, within one, in list order, so a phase added while another still
// runs (the assets, once the index is in place) starts its transfers in the places the other frees. A phase's
// progress can be held back while it waits its turn to be shown.
#pragma once

#include "bridge/event_emitter.hpp"
#include "operations/install/install_progress.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::launcher {

class PhaseTransfers;

// How often a phase waiting for its work looks at the install's cancel flag.
inline constexpr std::chrono::milliseconds install_cancel_poll_interval { 120 };

// Told of each item of a phase that is in place and verified, on the transfer's thread, before the phase counts
// it as done.
using ItemFetched = std::function<void(minecraft::PlannedDownload const&)>;

enum class PhaseReports : std::uint8_t { Now, HeldBack };

class TransferPool {
public:
    // Reads the concurrency from the settings. `cancel` set stops every phase with Cancelled.
    TransferPool(AppState& state, EventEmitter& events, CancelFlag cancel);
    TransferPool(TransferPool const&) = delete;
    TransferPool& operator=(TransferPool const&) = delete;
    // Stops the transfers still running (their `.part` files stay) and waits for them.
    ~TransferPool();

    // Fetches `items` (each checked in place first, as download_file does) after those of the phases added
    // before, counting into `tracker`. Any thread, a transfer's included.
    [[nodiscard]] std::shared_ptr<PhaseTransfers> add(std::shared_ptr<ProgressTracker> tracker,
                                                      std::vector<minecraft::PlannedDownload> items,
                                                      PhaseReports reports, ItemFetched fetched = {});

    // How many transfers run at once: the setting read when the pool was made, at least 1.
    [[nodiscard]] std::size_t concurrency() const;

    // Shows a held-back phase's progress from now on, starting with one report of what it has done so far.
    void report(PhaseTransfers& phase);

    // Waits for every item of `phase` to end. Its first failure ends it: no further item of it starts and its
    // running transfers are dropped. The phases added after it end with it (Cancelled); those before it go on.
    // Cancelled once the install's flag is set. Blocks; a task thread.
    [[nodiscard]] Status wait(PhaseTransfers& phase);

    struct Shared; // Complete in the source; the workers hold it.

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace orvane::launcher
