// The harness's EventSink: events and progress messages queue here until the page's event stream takes them.
// Only the newest stream reads (a reloaded page replaces the old one); events sent before any page connected
// wait for the first, as they wait for the window in the real program.
#pragma once

#include "bridge/event_sink.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace orvane::launcher {

class EventStream final : public EventSink {
public:
    void emit(std::string_view event, std::string payload) override;
    void send(ProgressChannel channel, std::string message) override;

    // A new reader; every earlier one ends at its next take().
    [[nodiscard]] std::uint64_t connect();
    // The next message for `reader` as one "data:" frame; an empty text when nothing came within `wait` (the
    // caller sends a comment to keep the line alive); nullopt once the reader is replaced or the stream closed.
    [[nodiscard]] std::optional<std::string> take(std::uint64_t reader, std::chrono::milliseconds wait);
    // Ends every reader. Any thread.
    void close();

private:
    void push(std::string frame);

    // Far above what a test page queues; a page that stopped reading must not grow the harness without bound.
    static constexpr std::size_t max_pending = 4096;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_frames;
    std::uint64_t m_reader = 0;
    bool m_closed = false;
};

} // namespace orvane::launcher
