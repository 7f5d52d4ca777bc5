#include "operations/install/download_batch.hpp"

#include "operations/install/check_ahead.hpp"
#include "operations/install/install_progress.hpp"
#include "operations/install/transfer_pool.hpp"
#include "state/accessors.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/runtime.hpp>
#include <orvane/core/time.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

namespace orvane::launcher {

namespace {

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
        outcomes->arrived.wait_for(lock, install_cancel_poll_interval, [&] { return !outcomes->finished.empty(); });
        auto arrived = std::move(outcomes->finished);
        outcomes->finished.clear();
        lock.unlock();
        if (cancel->requested())
            stop();
        for (auto& outcome : arrived) {
            --running;
            if (outcome || first_error)
                continue;
            first_error = std::move(outcome).error();
            stop();
        }
    }
    if (first_error)
        return fail(std::move(*first_error));
    return {};
}

// A list the checking workers take items from. Each worker claims the next item itself: handing every item
// through the phase's thread cost more than checking a present file. Claims go largest item first, so the check
// does not end with one core hashing a large file that happened to come late while the others wait; none is made
// once `stopping` is set.
struct Queue {
    explicit Queue(std::vector<minecraft::PlannedDownload> const& list) : items(list), order(list.size())
    {
        std::iota(order.begin(), order.end(), std::size_t { 0 });
        std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            return list[left].size.value_or(0) > list[right].size.value_or(0);
        });
    }

    std::vector<minecraft::PlannedDownload> const& items; // The phase waits for every worker, so this outlives them.
    std::vector<std::size_t> order;
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stopping { false };

    // The index of the next claimed item, or nothing once the list is done or the phase stops.
    std::optional<std::size_t> claim()
    {
        if (stopping.load())
            return std::nullopt;
        auto const place = next.fetch_add(1);
        return place < order.size() ? std::optional(order[place]) : std::nullopt;
    }
};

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
        for (auto index = queue.claim(); index && !stop->requested(); index = queue.claim()) {
            auto& entry = shared->checked.items[*index];
            if (entry != ItemCheck::Unchecked)
                continue;
            auto const size = net::verified_in_place(queue.items[*index].item);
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

// The items not in place, in list order. Those `known` found in place are counted in the tracker already; the items
// it had not reached are checked here, reporting progress as they are found.
Result<std::vector<minecraft::PlannedDownload>> items_to_fetch(AppState& state, EventEmitter& events,
                                                               std::vector<minecraft::PlannedDownload> const& items,
                                                               CheckedItems known,
                                                               std::shared_ptr<ProgressTracker> const& tracker,
                                                               CancelFlag const& cancel)
{
    assert(known.items.size() == items.size());
    auto const found = [tracker, &events](std::uint64_t size) { count_found_in_place(*tracker, events, size); };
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

// A phase's own work once what `known` found in place is counted: the check of the items it had not reached, then
// the transfers of those missing.
Status fetch_missing(AppState& state, EventEmitter& events, TransferPool& pool,
                     std::vector<minecraft::PlannedDownload> const& items, CheckedItems known,
                     std::shared_ptr<ProgressTracker> const& tracker, CancelFlag const& cancel, ItemFetched fetched)
{
    auto missing = ORVANE_TRY(items_to_fetch(state, events, items, std::move(known), tracker, cancel));
    if (missing.empty())
        return {};
    auto const phase = pool.add(tracker, std::move(missing), PhaseReports::Now, std::move(fetched));
    return pool.wait(*phase);
}

// The phase as the install shows it: its row while it runs, its closing report and its row's end.
template <class Fetch>
Result<std::uint64_t> report_phase(AppState& state, EventEmitter& events, ProgressTracker& tracker, Fetch const& fetch)
{
    store_row(state, task_row(tracker, db::DownloadStatus::Running, std::nullopt));
    Status fetched = [&] {
        TrailingReports const trailing(tracker, events);
        return fetch();
    }();
    forward_install_progress(tracker, events, ReportMode::Forced);
    if (!fetched) {
        store_row(state, task_row(tracker, db::DownloadStatus::Failed, fetched.error().message()));
        return fail(std::move(fetched).error());
    }
    store_row(state, task_row(tracker, db::DownloadStatus::Done, std::nullopt));
    return tracker.files_total;
}

std::shared_ptr<ProgressTracker> phase_tracker(std::string_view version_id, std::string_view stage,
                                               std::vector<minecraft::PlannedDownload> const& items)
{
    // The byte total is known only when every item's size is published: the bytes of an item without one would
    // run the count past a total that left it out.
    std::uint64_t bytes_total = 0;
    for (auto const& planned : items)
        bytes_total += planned.size.value_or(0);
    if (std::ranges::any_of(items, [](auto const& planned) { return !planned.size; }))
        bytes_total = 0;
    return std::make_shared<ProgressTracker>(std::string(version_id), std::string(stage), bytes_total, items.size());
}

} // namespace

Result<CheckedItems> check_items_in_place(AppState& state, std::vector<minecraft::PlannedDownload> const& items,
                                          CancelFlag const& stop, std::function<void(std::uint64_t size)> const& found)
{
    return check_items(
        state, items, nothing_checked(items.size()),
        [&found](std::uint64_t size) {
            if (found)
                found(size);
        },
        stop);
}

Result<std::uint64_t> run_download_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                         std::string_view version_id, std::string_view stage,
                                         std::vector<minecraft::PlannedDownload> const& items,
                                         CancelFlag const& cancel, ItemFetched fetched)
{
    if (items.empty())
        return 0;
    auto const tracker = phase_tracker(version_id, stage, items);
    return report_phase(state, events, *tracker, [&]() -> Status {
        return fetch_missing(state, events, pool, items, nothing_checked(items.size()), tracker, cancel,
                             std::move(fetched));
    });
}

Result<std::uint64_t> run_download_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                         std::string_view version_id, std::string_view stage,
                                         std::vector<minecraft::PlannedDownload> const& items,
                                         CancelFlag const& cancel, CheckAhead& ahead)
{
    if (items.empty())
        return 0;
    auto const tracker = phase_tracker(version_id, stage, items);
    return report_phase(state, events, *tracker, [&]() -> Status {
        // What the check finds is counted in the tracker as it is shown, so `known` is counted already.
        ahead.show(tracker, events);
        auto known = ORVANE_TRY(ahead.wait());
        return fetch_missing(state, events, pool, items, std::move(known), tracker, cancel, {});
    });
}

HeldBackPhase start_held_back_phase(TransferPool& pool, std::string_view version_id, std::string_view stage,
                                    std::vector<minecraft::PlannedDownload> items)
{
    auto tracker = phase_tracker(version_id, stage, items);
    auto transfers = pool.add(tracker, std::move(items), PhaseReports::HeldBack);
    return HeldBackPhase { std::move(tracker), std::move(transfers) };
}

Result<std::uint64_t> finish_held_back_phase(AppState& state, EventEmitter& events, TransferPool& pool,
                                             HeldBackPhase const& phase)
{
    if (phase.tracker->files_total == 0)
        return 0;
    return report_phase(state, events, *phase.tracker, [&] {
        pool.report(*phase.transfers);
        return pool.wait(*phase.transfers);
    });
}

} // namespace orvane::launcher
