/*
 * Runs a check of items on the blocking pool and keeps its finds in a block shared with the
 * checking threads. Until `show` hands over a tracker, finds add up in plain counters; after that
 * each one goes straight to the tracker. `wait` then gives the result and clears the job.
 */
#include "operations/install/check_ahead.hpp"

#include "state/blocking_work.hpp"

#include <orvane/core/error.hpp>

#include <cstdint>
#include <mutex>

namespace orvane::launcher {

struct CheckAhead::Finds {
    std::mutex mutex;
    std::uint64_t files = 0; // Found before the phase showed itself.
    std::uint64_t bytes = 0;
    std::shared_ptr<ProgressTracker> tracker; // Set once shown.
    EventEmitter* events = nullptr;

    void found(std::uint64_t size)
    {
        std::shared_ptr<ProgressTracker> shown;
        {
            std::lock_guard const lock(mutex);
            if (!tracker) {
                ++files;
                bytes += size;
                return;
            }
            // Copied out so the report below runs without the mutex and does not hold up other
            // finds.
            shown = tracker;
        }
        count_found_in_place(*shown, *events, size);
    }
};

CheckAhead::CheckAhead(AppState& state, std::shared_ptr<std::vector<minecraft::PlannedDownload> const> items,
                       CancelFlag stop)
    : m_finds(std::make_shared<Finds>())
{
    m_check = state.runtime.spawn_blocking([&state, items = std::move(items), stop = std::move(stop),
                                            finds = m_finds] {
        return check_items_in_place(state, *items, stop, [&finds](std::uint64_t size) { finds->found(size); });
    });
}

CheckAhead::~CheckAhead()
{
    // The job uses `state` by reference, so it is not left running past this object.
    if (m_check)
        (void)m_check->wait();
}

void CheckAhead::show(std::shared_ptr<ProgressTracker> tracker, EventEmitter& events)
{
    {
        std::lock_guard const lock(m_finds->mutex);
        // Moving the counts and setting the tracker under one lock counts each find once: with 3
        // files found so far, the tracker gains 3 here and the fourth adds itself in `found`.
        tracker->files_done.fetch_add(m_finds->files);
        tracker->bytes_done.fetch_add(m_finds->bytes);
        m_finds->tracker = tracker;
        m_finds->events = &events;
    }
    forward_install_progress(*tracker, events, ReportMode::Throttled);
}

Result<CheckedItems> CheckAhead::wait()
{
    if (!m_check)
        return fail(core::CoreError::other("the check ahead was already waited for"));
    auto checked = finish_blocking(*m_check, "the check of the files in place");
    m_check.reset();
    return checked;
}

} // namespace orvane::launcher
