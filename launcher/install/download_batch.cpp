#include "install/download_batch.hpp"

#include "install/install_progress.hpp"
#include "state/accessors.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/core/time.hpp>
#include <orvane/minecraft/version_fetch.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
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

// Where finished workers leave their outcome for the phase to pick up.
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

// Delivers exactly one outcome per started worker: a job the runtime drops unstarted (it is shutting down)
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

// Runs `work` on `count` threads of the blocking pool and waits for every one. The first failure, or a cancel
// request seen while waiting, calls `stop`, so the others end at their next claim; the first failure is returned.
template <class Work, class Stop>
Status run_workers(AppState& state, std::size_t count, Work const& work, Stop const& stop, CancelFlag const& cancel)
{
    auto const outcomes = std::make_shared<Outcomes>();
    for (std::size_t started = 0; started < count; ++started)
        (void)state.runtime.spawn_blocking(
            [work, slot = OutcomeSlot(outcomes)]() mutable { slot.deliver(work()); });
    std::optional<core::CoreError> first_error;
    for (std::size_t running = count; running > 0;) {
        std::unique_lock lock(outcomes->mutex);
        outcomes->arrived.wait_for(lock, cancel_poll_interval, [&] { return !outcomes->finished.empty(); });
        auto arrived = std::move(outcomes->finished);
        outcomes->finished.clear();
        lock.unlock();
        if (cancel->requested())
            stop();
        for (auto& outcome : arrived) {
            --running;
            if (outcome || first_error)
                continue;
            if (outcome.error().kind() != core::ErrorKind::Cancelled)
                ORVANE_LOG_WARN("orvane::install", fmt::format("download failed: {}", outcome.error().message()));
            first_error = std::move(outcome).error();
            stop();
        }
    }
    if (first_error)
        return fail(std::move(*first_error));
    return {};
}

// A list the phase's workers take items from. Each worker claims the next item itself, so a finished item starts
// the next one on the same thread: handing every item through the phase's thread cost more than checking a
// present file. Claims follow list order; none is made once `stopping` is set.
struct Queue {
    explicit Queue(std::vector<minecraft::PlannedDownload> const& list) : items(list) { }

    std::vector<minecraft::PlannedDownload> const& items; // The phase waits for every worker, so this outlives them.
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stopping { false };

    // The next claimed item, or nothing once the list is done or the phase stops.
    minecraft::PlannedDownload const* claim()
    {
        if (stopping.load())
            return nullptr;
        auto const index = next.fetch_add(1);
        return index < items.size() ? &items[index] : nullptr;
    }
};

struct Worker {
    net::Downloader downloader;
    std::shared_ptr<Queue> queue;
    std::shared_ptr<ProgressTracker> tracker;
    CancelFlag cancel;
};

net::DownloadItem item_of(minecraft::PlannedDownload const& planned)
{
    auto item = planned.item;
    item.size = planned.size;
    return item;
}

// Checks the Unchecked items of `checked`, on every core whatever the download concurrency: checking is disk and
// CPU work. `found(size)` is told of each item in place, on the checking thread. Once `stop` is set no further item
// is begun; those not reached stay Unchecked.
template <class Found>
Result<CheckedItems> check_items(AppState& state, std::vector<minecraft::PlannedDownload> const& items,
                                 CheckedItems checked, Found const& found, CancelFlag const& stop)
{
    struct Shared {
        Shared(std::vector<minecraft::PlannedDownload> const& list, CheckedItems known)
            : queue(list)
            , checked(std::move(known))
            , files(checked.files)
            , bytes(checked.bytes)
        {
        }
        Queue queue;
        // Each entry is written by the one worker that claimed its item, and read after every worker has ended.
        CheckedItems checked;
        std::atomic<std::uint64_t> files;
        std::atomic<std::uint64_t> bytes;
    };
    auto const shared = std::make_shared<Shared>(items, std::move(checked));
    auto const check = [shared, found, stop]() -> Status {
        auto& queue = shared->queue;
        for (auto const* planned = queue.claim(); planned != nullptr && !stop->requested(); planned = queue.claim()) {
            auto& entry = shared->checked.items[static_cast<std::size_t>(planned - queue.items.data())];
            if (entry != ItemCheck::Unchecked)
                continue;
            auto const size = net::verified_in_place(planned->item);
            entry = size ? ItemCheck::InPlace : ItemCheck::Missing;
            if (!size)
                continue;
            shared->files.fetch_add(1);
            shared->bytes.fetch_add(*size);
            found(*size);
        }
        return {};
    };
    auto const checkers = std::min<std::size_t>(core::usable_cores(), items.size());
    ORVANE_TRY(run_workers(state, checkers, check, [&shared] { shared->queue.stopping.store(true); }, stop));
    shared->checked.files = shared->files.load();
    shared->checked.bytes = shared->bytes.load();
    return std::move(shared->checked);
}

CheckedItems nothing_checked(std::size_t count)
{
    return CheckedItems { std::vector<ItemCheck>(count, ItemCheck::Unchecked), 0, 0 };
}

Status run_transfer(Worker const& worker, minecraft::PlannedDownload const& planned, EventEmitter& events)
{
    if (worker.cancel->requested())
        return fail(core::CoreError::cancelled());
    auto& tracker = *worker.tracker;
    tracker.set_label(planned.label);
    auto item = item_of(planned);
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
    for (auto const* planned = queue.claim(); planned != nullptr; planned = queue.claim()) {
        if (auto outcome = run_transfer(worker, *planned, events); !outcome) {
            queue.stopping.store(true);
            return outcome;
        }
    }
    return {};
}

db::DownloadTask task_row(ProgressTracker const& tracker, db::DownloadStatus status, std::optional<std::string> error)
{
    auto const now = core::now_rfc3339();
    return { fmt::format("{}:{}", tracker.version_id, tracker.stage), "version",
        fmt::format("{} {}", tracker.version_id, tracker.stage), "", "", std::nullopt,
        tracker.bytes_total > 0 ? std::optional(tracker.bytes_total) : std::nullopt, tracker.bytes_done.load(), status,
        std::move(error), now, now };
}

void store_row(AppState& state, db::DownloadTask const& row)
{
    if (auto stored = state.db.upsert_download_task(row); !stored)
        ORVANE_LOG_WARN("orvane::install", "could not record the download task",
                        { { "id", row.id }, { "error", stored.error().message() } });
}

// The items not in place, in list order; those in place count as done. The items `checked` has not reached are
// checked here, reporting progress as they are found.
Result<std::vector<minecraft::PlannedDownload>> items_to_fetch(AppState& state, EventEmitter& events,
                                                               std::vector<minecraft::PlannedDownload> const& items,
                                                               std::optional<CheckedItems> checked,
                                                               std::shared_ptr<ProgressTracker> const& tracker,
                                                               CancelFlag const& cancel)
{
    auto known = checked ? std::move(*checked) : nothing_checked(items.size());
    assert(known.items.size() == items.size());
    tracker->files_done.fetch_add(known.files);
    tracker->bytes_done.fetch_add(known.bytes);
    auto const found = [tracker, &events](std::uint64_t size) {
        tracker->bytes_done.fetch_add(size);
        tracker->files_done.fetch_add(1);
        forward_install_progress(*tracker, events, ReportMode::Throttled);
    };
    auto const all = ORVANE_TRY(check_items(state, items, std::move(known), found, cancel));
    if (cancel->requested())
        return fail(core::CoreError::cancelled());
    std::vector<minecraft::PlannedDownload> missing;
    missing.reserve(items.size() - all.files);
    for (std::size_t index = 0; index < items.size(); ++index)
        if (all.items[index] != ItemCheck::InPlace)
            missing.push_back(items[index]);
    return missing;
}

// Checks the items in place unless `checked` tells them, then fetches the rest with at most `downloadConcurrency`
// transfers at once.
Status fetch_missing(AppState& state, EventEmitter& events, std::vector<minecraft::PlannedDownload> const& items,
                     std::optional<CheckedItems> checked, std::shared_ptr<ProgressTracker> const& tracker,
                     CancelFlag const& cancel)
{
    auto const missing = ORVANE_TRY(items_to_fetch(state, events, items, std::move(checked), tracker, cancel));
    if (missing.empty())
        return {};
    std::size_t const concurrency = std::max<std::uint8_t>(current_settings(state).download_concurrency, 1);
    net::Downloader downloader(state.http_client);
    // The install's stop request reaches the transfers where they wait; their `.part` files stay.
    std::stop_callback const stop_transfers(cancel->token(), [&downloader] { downloader.cancel(); });
    auto const queue = std::make_shared<Queue>(missing);
    auto const transfer = [worker = Worker { downloader, queue, tracker, cancel }, &events] {
        return run_worker(worker, events);
    };
    // On the first failure the transfers still running are dropped; their `.part` files stay.
    auto const stop = [&] {
        queue->stopping.store(true);
        downloader.cancel();
    };
    return run_workers(state, std::min(concurrency, missing.size()), transfer, stop, cancel);
}

} // namespace

Result<CheckedItems> check_items_in_place(AppState& state, std::vector<minecraft::PlannedDownload> const& items,
                                          CancelFlag const& stop)
{
    return check_items(state, items, nothing_checked(items.size()), [](std::uint64_t) { }, stop);
}

Result<std::uint64_t> run_download_batch(AppState& state, EventEmitter& events, std::string_view version_id,
                                         std::string_view stage, std::vector<minecraft::PlannedDownload> const& items,
                                         CancelFlag const& cancel, std::optional<CheckedItems> checked)
{
    if (items.empty())
        return 0;
    // The byte total is known only when every item's size is published: the bytes of an item without one would
    // run the count past a total that left it out.
    std::uint64_t bytes_total = 0;
    for (auto const& planned : items)
        bytes_total += planned.size.value_or(0);
    if (std::ranges::any_of(items, [](auto const& planned) { return !planned.size; }))
        bytes_total = 0;
    auto const tracker = std::make_shared<ProgressTracker>(std::string(version_id), std::string(stage), bytes_total,
                                                           items.size());
    store_row(state, task_row(*tracker, db::DownloadStatus::Running, std::nullopt));

    auto fetched = fetch_missing(state, events, items, std::move(checked), tracker, cancel);
    forward_install_progress(*tracker, events, ReportMode::Forced);
    if (!fetched) {
        store_row(state, task_row(*tracker, db::DownloadStatus::Failed, fetched.error().message()));
        return fail(std::move(fetched).error());
    }
    store_row(state, task_row(*tracker, db::DownloadStatus::Done, std::nullopt));
    return items.size();
}

} // namespace orvane::launcher
