#include "install/download_batch.hpp"

#include "install/install_progress.hpp"
#include "state/accessors.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/time.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace orvane::launcher {

namespace {

// How often the phase looks at the install's cancel flag while transfers run.
constexpr std::chrono::milliseconds cancel_poll_interval { 120 };
// A transfer reports after this many new bytes, and when it reaches the item's size.
constexpr std::uint64_t report_every_bytes = 262'143;

// Where finished transfers leave their outcome for the phase to pick up.
struct Outcomes {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Status> finished;

    void add(Status outcome)
    {
        {
            std::lock_guard const lock(mutex);
            finished.push_back(std::move(outcome));
        }
        arrived.notify_all();
    }
};

// Delivers exactly one outcome per started transfer: a job the runtime drops unstarted (it is shutting down)
// delivers Cancelled from here, so the phase never waits for an answer that cannot come.
class OutcomeSlot {
public:
    explicit OutcomeSlot(std::shared_ptr<Outcomes> outcomes) : m_outcomes(std::move(outcomes)) { }
    OutcomeSlot(OutcomeSlot&& other) noexcept : m_outcomes(std::move(other.m_outcomes)) { }
    OutcomeSlot& operator=(OutcomeSlot&&) = delete;
    ~OutcomeSlot()
    {
        if (m_outcomes)
            m_outcomes->add(fail(core::CoreError::cancelled()));
    }
    void deliver(Status outcome)
    {
        std::exchange(m_outcomes, nullptr)->add(std::move(outcome));
    }

private:
    std::shared_ptr<Outcomes> m_outcomes;
};

// What the phase's workers share. Each worker claims the next item itself, so a finished transfer starts the next
// one on the same thread: handing every item through the phase's thread cost more than checking a present file.
// Claims follow list order; none is made once `stopping` is set.
struct Queue {
    explicit Queue(std::vector<minecraft::PlannedDownload> const& list) : items(list) { }

    std::vector<minecraft::PlannedDownload> const& items; // The phase waits for every worker, so this outlives them.
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stopping { false };
    std::atomic<std::uint64_t> finished { 0 };
};

struct Worker {
    net::Downloader downloader;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<ProgressTracker> tracker;
    CancelFlag cancel;
};

Status run_transfer(Worker const& worker, minecraft::PlannedDownload const& planned, EventEmitter& events)
{
    if (worker.cancel->requested())
        return fail(core::CoreError::cancelled());
    auto& tracker = *worker.tracker;
    tracker.set_label(planned.label);
    auto item = planned.item;
    item.size = planned.size;
    if (!item.sha1 && !item.sha256 && !item.sha512)
        item.sha1 = ORVANE_TRY(minecraft::fetch_sidecar_sha1(worker.downloader.client(), item.url,
                                                              worker.downloader.stop_token()));
    std::uint64_t counted = 0;
    std::uint64_t reported = 0;
    auto const size = planned.size;
    auto const progress = [&](std::uint64_t done, std::optional<std::uint64_t>) {
        // Unsigned wrap-around keeps the sum right when a restarted transfer counts from zero again.
        tracker.bytes_done.fetch_add(done - counted);
        counted = done;
        if (done - reported > report_every_bytes || (size && done == *size)) {
            reported = done;
            forward_install_progress(tracker, events, ReportMode::Throttled);
        }
    };
    ORVANE_TRY(net::download_file(worker.downloader, item, progress));
    tracker.files_done.fetch_add(1);
    return {};
}

// Transfers items until the list is done or the phase stops; the first failure stops every worker's next claim.
Status run_worker(Worker const& worker, EventEmitter& events)
{
    auto& queue = *worker.queue;
    for (std::size_t index; !queue.stopping.load() && (index = queue.next.fetch_add(1)) < queue.items.size();) {
        if (auto outcome = run_transfer(worker, queue.items[index], events); !outcome) {
            queue.stopping.store(true);
            return outcome;
        }
        queue.finished.fetch_add(1);
    }
    return {};
}

db::DownloadTask task_row(ProgressTracker const& tracker, db::DownloadStatus status, std::optional<std::string> error)
{
    auto const now = core::now_rfc3339();
    return { fmt::format("{}:{}", tracker.version_id, tracker.stage), "version",
        fmt::format("{} {}", tracker.version_id, tracker.stage), "", "", std::nullopt, tracker.bytes_total,
        tracker.bytes_done.load(), status, std::move(error), now, now };
}

void store_row(AppState& state, db::DownloadTask const& row)
{
    if (auto stored = state.db.upsert_download_task(row); !stored)
        ORVANE_LOG_WARN("orvane::install", "could not record the download task",
                        { { "id", row.id }, { "error", stored.error().message() } });
}

} // namespace

Result<std::uint64_t> run_download_batch(AppState& state, EventEmitter& events, std::string_view version_id,
                                         std::string_view stage, std::vector<minecraft::PlannedDownload> const& items,
                                         CancelFlag const& cancel)
{
    if (items.empty())
        return 0;
    std::size_t const concurrency = std::max<std::uint8_t>(current_settings(state).download_concurrency, 1);
    std::uint64_t bytes_total = 0;
    for (auto const& planned : items)
        bytes_total += planned.size.value_or(0);
    auto const tracker = std::make_shared<ProgressTracker>(std::string(version_id), std::string(stage), bytes_total,
                                                           items.size());
    store_row(state, task_row(*tracker, db::DownloadStatus::Running, std::nullopt));

    net::Downloader downloader(state.http_client);
    // The install's stop request reaches the transfers where they wait; their `.part` files stay.
    std::stop_callback const stop_transfers(cancel->token(), [&downloader] { downloader.cancel(); });
    auto const queue = std::make_shared<Queue>(items);
    auto const outcomes = std::make_shared<Outcomes>();
    std::size_t running = std::min(concurrency, items.size());
    for (std::size_t started = 0; started < running; ++started)
        (void)state.runtime.spawn_blocking([worker = Worker { downloader, queue, tracker, cancel },
                                               slot = OutcomeSlot(outcomes), &events]() mutable {
            slot.deliver(run_worker(worker, events));
        });
    std::optional<core::CoreError> first_error;
    while (running > 0) {
        std::unique_lock lock(outcomes->mutex);
        outcomes->arrived.wait_for(lock, cancel_poll_interval, [&] { return !outcomes->finished.empty(); });
        auto arrived = std::move(outcomes->finished);
        outcomes->finished.clear();
        lock.unlock();
        if (cancel->requested())
            queue->stopping.store(true);
        for (auto& outcome : arrived) {
            --running;
            if (outcome || first_error)
                continue;
            if (outcome.error().kind() != core::ErrorKind::Cancelled)
                ORVANE_LOG_WARN("orvane::install", fmt::format("download failed: {}", outcome.error().message()));
            first_error = std::move(outcome).error();
            queue->stopping.store(true);
            downloader.cancel(); // The transfers still running are dropped; their `.part` files stay.
        }
    }
    forward_install_progress(*tracker, events, ReportMode::Forced);
    if (first_error) {
        store_row(state, task_row(*tracker, db::DownloadStatus::Failed, first_error->message()));
        return fail(std::move(*first_error));
    }
    store_row(state, task_row(*tracker, db::DownloadStatus::Done, std::nullopt));
    return queue->finished.load();
}

} // namespace orvane::launcher
