#include "operations/install/install_progress.hpp"

#include "bridge/events.hpp"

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
    std::lock_guard const lock(m_mutex);
    if (now - m_last_report < install_progress_interval)
        return false;
    m_last_report = now;
    return true;
}

void forward_install_progress(ProgressTracker& tracker, EventEmitter& events, ReportMode mode)
{
    if (mode == ReportMode::Throttled && !tracker.take_report_slot())
        return;
    emit_install_progress(events, tracker.version_id, tracker.stage, tracker.label(), tracker.bytes_done.load(),
                          tracker.bytes_total, tracker.files_done.load(), tracker.files_total);
}

void emit_install_progress(EventEmitter& events, std::string_view version_id, std::string_view stage,
                           std::string_view label, std::uint64_t bytes_done, std::uint64_t bytes_total,
                           std::uint64_t files_done, std::uint64_t files_total)
{
    events.emit(events::install_progress, InstallProgress { std::string(version_id), std::string(stage),
                                              std::string(label), bytes_done, bytes_total, files_done, files_total });
}

} // namespace orvane::launcher
