#include "operations/install/transfer_pool.hpp"

#include "state/accessors.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace orvane::launcher {

namespace {

// A transfer reports after this many new bytes, and when its item is done.
constexpr std::uint64_t report_every_bytes = 262'143;

net::DownloadItem item_of(minecraft::PlannedDownload const& planned)
{
    auto item = planned.item;
    item.size = planned.size;
    return item;
}

} // namespace

// One phase's items and what became of them; guarded by the pool's mutex but for the atomics.
class PhaseTransfers {
public:
    PhaseTransfers(net::HttpClient client, std::shared_ptr<ProgressTracker> tracker_,
                   std::vector<minecraft::PlannedDownload> items_, PhaseReports reports, ItemFetched fetched_)
        : downloader(std::move(client))
        , tracker(std::move(tracker_))
        , items(std::move(items_))
        , fetched(std::move(fetched_))
        , reporting(reports == PhaseReports::Now)
    {
    }

    net::Downloader downloader; // Its own cancel: a failing phase drops only its own transfers.
    std::shared_ptr<ProgressTracker> const tracker;
    std::vector<minecraft::PlannedDownload> const items;
    ItemFetched const fetched;
    std::atomic<bool> reporting;

    std::size_t next = 0;     // The first item not claimed.
    std::size_t running = 0;  // Claimed and not ended.
    bool stopped = false;     // No further item starts.
    std::optional<core::CoreError> error; // The first failure.

    [[nodiscard]] bool claimable() const { return !stopped && next < items.size(); }
    [[nodiscard]] bool over() const { return running == 0 && (stopped || next == items.size()); }

    // Records the first failure and stops the phase.
    void fail_with(core::CoreError failure)
    {
        if (!error) {
            if (failure.kind() != core::ErrorKind::Cancelled)
                ORVANE_LOG_WARN("orvane::install", fmt::format("download failed: {}", failure.message()));
            error = std::move(failure);
        }
        stopped = true;
        downloader.cancel();
    }
};

struct TransferPool::Shared {
    Shared(AppState& state_, EventEmitter& events_, CancelFlag cancel_)
        : state(state_)
        , events(events_)
        , cancel(std::move(cancel_))
        , concurrency(std::max<std::uint8_t>(current_settings(state).download_concurrency, 1))
    {
    }

    AppState& state;
    EventEmitter& events;
    CancelFlag const cancel;
    std::size_t const concurrency;

    std::mutex mutex;
    std::condition_variable changed; // A phase is over, the phases were stopped or a worker left.
    std::vector<std::shared_ptr<PhaseTransfers>> phases;
    std::size_t workers = 0;
    bool closing = false; // The pool is going: a phase added now is stopped at once.

    // Every phase not over stops with `failure` (the first failure of each is kept).
    void stop_all(core::CoreError const& failure)
    {
        {
            std::lock_guard const lock(mutex);
            for (auto& phase : phases)
                if (!phase->over())
                    phase->fail_with(failure);
        }
        changed.notify_all();
    }

    // The install's cancel reaches the transfers where they wait, at once.
    struct CancelAll {
        Shared* shared;
        void operator()() const noexcept { shared->stop_all(core::CoreError::cancelled()); }
    };
    std::stop_callback<CancelAll> on_cancel { cancel->token(), CancelAll { this } };

    // The next item to transfer, in phase order; nothing leaves the worker's place free.
    std::pair<std::shared_ptr<PhaseTransfers>, minecraft::PlannedDownload const*> claim()
    {
        std::lock_guard const lock(mutex);
        for (auto& phase : phases) {
            if (phase->claimable()) {
                ++phase->running;
                return { phase, &phase->items[phase->next++] };
            }
        }
        --workers;
        changed.notify_all();
        return { nullptr, nullptr };
    }

    // Wakes the waiters only when the phase is over: waking them for each of thousands of items cost a switch on
    // both threads every time, for a look that found the phase still running.
    void ended(PhaseTransfers& phase, Status outcome)
    {
        bool over = false;
        {
            std::lock_guard const lock(mutex);
            --phase.running;
            if (!outcome) {
                phase.fail_with(std::move(outcome).error());
                stop_phases_after(phase);
            }
            over = !outcome || phase.over();
        }
        if (over)
            changed.notify_all();
    }

    // A phase added later was planned from this one's files (the assets from the index): it is of no use now.
    void stop_phases_after(PhaseTransfers const& failed)
    {
        auto const at =
            std::find_if(phases.begin(), phases.end(), [&](auto const& each) { return each.get() == &failed; });
        for (auto later = at == phases.end() ? at : std::next(at); later != phases.end(); ++later)
            if (!(*later)->over())
                (*later)->fail_with(core::CoreError::cancelled());
    }

    Status transfer(PhaseTransfers& phase, minecraft::PlannedDownload const& planned)
    {
        if (cancel->requested())
            return fail(core::CoreError::cancelled());
        auto& tracker = *phase.tracker;
        tracker.set_label(planned.label);
        auto item = item_of(planned);
        if (!item.sha1 && !item.sha256 && !item.sha512)
            item.sha1 = ORVANE_TRY(minecraft::fetch_sidecar_sha1(phase.downloader.client(), item.url,
                                                                  phase.downloader.stop_token()));
        std::uint64_t counted = 0;
        std::uint64_t reported = 0;
        auto const progress = [&](std::uint64_t done, std::optional<std::uint64_t>) {
            // Unsigned wrap-around keeps the sum right when a restarted transfer counts from zero again.
            tracker.bytes_done.fetch_add(done - counted);
            counted = done;
            if (done - reported > report_every_bytes) {
                reported = done;
                if (phase.reporting.load())
                    forward_install_progress(tracker, events, ReportMode::Throttled);
            }
        };
        ORVANE_TRY(net::download_file(phase.downloader, item, progress));
        if (phase.fetched)
            phase.fetched(planned);
        tracker.files_done.fetch_add(1);
        if (phase.reporting.load())
            forward_install_progress(tracker, events, ReportMode::Throttled);
        return {};
    }

    // One place of the pool: transfers items until none is left to claim.
    void work()
    {
        for (auto [phase, planned] = claim(); phase; std::tie(phase, planned) = claim())
            ended(*phase, transfer(*phase, *planned));
    }
};

namespace {

// Gives the place back when the runtime drops the job unstarted (it is shutting down): the phases then end with
// Cancelled rather than wait for a worker that never comes.
class WorkerSlot {
public:
    explicit WorkerSlot(std::shared_ptr<TransferPool::Shared> shared) : m_shared(std::move(shared)) { }
    WorkerSlot(WorkerSlot&& other) noexcept : m_shared(std::move(other.m_shared)) { }
    WorkerSlot& operator=(WorkerSlot&&) = delete;
    ~WorkerSlot()
    {
        if (!m_shared)
            return;
        {
            std::lock_guard const lock(m_shared->mutex);
            --m_shared->workers;
        }
        m_shared->stop_all(core::CoreError::cancelled());
    }
    void run() { std::exchange(m_shared, nullptr)->work(); }

private:
    std::shared_ptr<TransferPool::Shared> m_shared;
};

} // namespace

TransferPool::TransferPool(AppState& state, EventEmitter& events, CancelFlag cancel)
    : m_shared(std::make_shared<Shared>(state, events, std::move(cancel)))
{
}

TransferPool::~TransferPool()
{
    {
        std::lock_guard const lock(m_shared->mutex);
        m_shared->closing = true;
    }
    m_shared->stop_all(core::CoreError::cancelled());
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return m_shared->workers == 0; });
}

std::shared_ptr<PhaseTransfers> TransferPool::add(std::shared_ptr<ProgressTracker> tracker,
                                                  std::vector<minecraft::PlannedDownload> items, PhaseReports reports,
                                                  ItemFetched fetched)
{
    auto& shared = *m_shared;
    auto phase = std::make_shared<PhaseTransfers>(shared.state.http_client, std::move(tracker), std::move(items),
                                                  reports, std::move(fetched));
    std::size_t starting = 0;
    {
        std::lock_guard const lock(shared.mutex);
        // After a failed phase, this one was planned from files that one did not bring.
        auto const failed = [](auto const& earlier) { return earlier->error.has_value(); };
        auto const useless = std::any_of(shared.phases.begin(), shared.phases.end(), failed);
        if ((shared.closing || shared.cancel->requested() || useless) && !phase->over())
            phase->fail_with(core::CoreError::cancelled());
        shared.phases.push_back(phase);
        std::size_t unclaimed = 0;
        for (auto const& each : shared.phases)
            unclaimed += each->claimable() ? each->items.size() - each->next : 0;
        starting = std::min(shared.concurrency - std::min(shared.concurrency, shared.workers), unclaimed);
        shared.workers += starting;
    }
    for (std::size_t started = 0; started < starting; ++started)
        (void)shared.state.runtime.spawn_blocking([slot = WorkerSlot(m_shared)]() mutable { slot.run(); });
    return phase;
}

std::size_t TransferPool::concurrency() const
{
    return m_shared->concurrency;
}

void TransferPool::report(PhaseTransfers& phase)
{
    phase.reporting.store(true);
    auto& tracker = *phase.tracker;
    if (tracker.files_done.load() > 0 || tracker.bytes_done.load() > 0)
        forward_install_progress(tracker, m_shared->events, ReportMode::Throttled);
}

Status TransferPool::wait(PhaseTransfers& phase)
{
    auto& shared = *m_shared;
    std::unique_lock lock(shared.mutex);
    while (!phase.over()) {
        shared.changed.wait_for(lock, install_cancel_poll_interval);
        if (shared.cancel->requested() && !phase.stopped) {
            lock.unlock();
            shared.stop_all(core::CoreError::cancelled());
            lock.lock();
        }
    }
    if (phase.error)
        return fail(*phase.error);
    return {};
}

} // namespace orvane::launcher
