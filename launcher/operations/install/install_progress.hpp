// How a version install reports its progress: one tracker per download phase, shared by the phase's transfers,
// turned into `install:progress` events at most once per 150 ms plus one forced report when the phase ends. A
// report dropped for coming too soon is sent when its window closes, so a pause never hides the last figure.
#pragma once

#include "bridge/event_emitter.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::launcher {

// Reports closer together than this are held back (the forced one at a phase's end excepted).
inline constexpr std::chrono::milliseconds install_progress_interval { 150 };

struct ProgressTracker {
    ProgressTracker(std::string id, std::string phase, std::uint64_t bytes, std::uint64_t files);

    std::string const version_id;
    std::string const stage; // "version" or "assets".
    std::uint64_t const bytes_total;
    std::uint64_t const files_total;
    std::atomic<std::uint64_t> bytes_done { 0 };
    std::atomic<std::uint64_t> files_done { 0 };

    void set_label(std::string label);
    [[nodiscard]] std::string label() const;

    // True, and the clock restarted, when the last report is at least install_progress_interval old; otherwise a
    // report is owed.
    [[nodiscard]] bool take_report_slot();
    // Blocks until a report is owed and its window has closed, then takes the slot: true. False once `stop` is
    // requested.
    [[nodiscard]] bool wait_for_owed_slot(std::stop_token const& stop);

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_owed_changed;
    bool m_owed = false;
    std::string m_label;
    // One second back, so the first report of a phase is never held back.
    std::chrono::steady_clock::time_point m_last_report = std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

enum class ReportMode : std::uint8_t { Throttled, Forced };

// Emits the tracker's counters as `install:progress`, unless throttled. Any thread; never blocks for long.
void forward_install_progress(ProgressTracker& tracker, EventEmitter& events, ReportMode mode);

// Counts one file found in place, with its `bytes`, and reports it, throttled. Any thread.
void count_found_in_place(ProgressTracker& tracker, EventEmitter& events, std::uint64_t bytes);

// While it lives, each report the throttle owes `tracker` is sent when its window closes. Ended before the phase's
// closing report, so nothing of a phase follows that report.
class TrailingReports {
public:
    TrailingReports(ProgressTracker& tracker, EventEmitter& events);

private:
    std::jthread m_thread; // Stopped and joined on destruction.
};

// Emits one `install:progress` with the given values. Any thread.
void emit_install_progress(EventEmitter& events, std::string_view version_id, std::string_view stage,
                           std::string_view label, std::uint64_t bytes_done, std::uint64_t bytes_total,
                           std::uint64_t files_done, std::uint64_t files_total);

} // namespace orvane::launcher
