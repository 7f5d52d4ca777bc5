/*
 * Transfers on several threads add to atomic counters and then ask for a report slot. One mutex
 * guards the label, the time of the last report and the owed flag. A refused request sets that
 * flag, which wakes the background thread to emit the counters later.
 */
#include "operations/install/install_progress.hpp"

#include "bridge/events.hpp"

#include <utility>

namespace orvane::launcher {

ProgressTracker::ProgressTracker(std::string id, std::string phase, std::uint64_t bytes, std::uint64_t files)
    : version_id(std::move(id))
    , stage(std::move(phase))
    , bytes_total(bytes)
    , files_total(files)
{
}

void ProgressTracker::set_label(std::string label)
{
    std::lock_guard const lock(m_mutex);
    m_label = std::move(label);
}

std::string ProgressTracker::label() const
{
    std::lock_guard const lock(m_mutex);
    return m_label;
}

bool ProgressTracker::take_report_slot()
{
    auto const now = std::chrono::steady_clock::now();
    bool newly_owed = false;
    {
        std::lock_guard const lock(m_mutex);
        if (now - m_last_report >= install_progress_interval) {
            m_last_report = now;
            m_owed = false;
            return true;
        }
        // Only the first refusal in a window notifies. With a report at 0 ms and calls at 40 and
        // 90 ms, the call at 40 wakes the waiter, the one at 90 finds the debt set, and one report
        // at 150 covers both.
        newly_owed = !std::exchange(m_owed, true);
    }
    if (newly_owed)
        m_owed_changed.notify_all();
    return false;
}

bool ProgressTracker::wait_for_owed_slot(std::stop_token const& stop)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_owed_changed.wait(lock, stop, [this] { return m_owed; }))
            return false;
        // Worked out anew on each pass, since a report sent during the wait moves m_last_report.
        auto const due = m_last_report + install_progress_interval;
        if (std::chrono::steady_clock::now() >= due) {
            m_last_report = std::chrono::steady_clock::now();
            m_owed = false;
            return true;
        }
        // Woken at `due` or by the stop; a report sent meanwhile takes the slot and pays the debt.
        (void)m_owed_changed.wait_until(lock, stop, due, [] { return false; });
        if (stop.stop_requested())
            return false;
    }
}

namespace {

void emit_counters(ProgressTracker& tracker, EventEmitter& events)
{
    // Each counter is loaded separately, so bytes and files may differ by a transfer finishing in
    // between. label() locks the tracker's mutex, so the caller must not hold it.
    emit_install_progress(events, tracker.version_id, tracker.stage, tracker.label(), tracker.bytes_done.load(),
                          tracker.bytes_total, tracker.files_done.load(), tracker.files_total);
}

} // namespace

void forward_install_progress(ProgressTracker& tracker, EventEmitter& events, ReportMode mode)
{
    // A forced report leaves the slot and any debt untouched.
    if (mode == ReportMode::Throttled && !tracker.take_report_slot())
        return;
    emit_counters(tracker, events);
}

void count_found_in_place(ProgressTracker& tracker, EventEmitter& events, std::uint64_t bytes)
{
    // Counted before the slot is requested, so a refused report's figures are in the later one.
    tracker.bytes_done.fetch_add(bytes);
    tracker.files_done.fetch_add(1);
    forward_install_progress(tracker, events, ReportMode::Throttled);
}

TrailingReports::TrailingReports(ProgressTracker& tracker, EventEmitter& events)
    : m_thread([&tracker, &events](std::stop_token const& stop) {
        // Both references must outlive the thread.
        while (tracker.wait_for_owed_slot(stop))
            emit_counters(tracker, events);
    })
{
}

void emit_install_progress(EventEmitter& events, std::string_view version_id, std::string_view stage,
                           std::string_view label, std::uint64_t bytes_done, std::uint64_t bytes_total,
                           std::uint64_t files_done, std::uint64_t files_total)
{
    events.emit(events::install_progress, InstallProgress { std::string(version_id), std::string(stage),
                                              std::string(label), bytes_done, bytes_total, files_done, files_total });
}

} // namespace orvane::launcher
