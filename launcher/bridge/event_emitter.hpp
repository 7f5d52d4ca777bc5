// Sends events to the front end without ever waiting for it. Emitting serialises the payload and queues it;
// one delivery thread hands the queue to the EventSink in the order the events were queued, so the events of
// one emitter (a task, a reader thread) arrive in the order it emitted them. A command's answer can take the
// same queue, so it reaches the page after every event its body emitted.
#pragma once

#include "bridge/event_sink.hpp"
#include "bridge/responder.hpp"

#include <orvane/core/json_codec.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::launcher {

// An event's name tied to its payload record, so a payload of the wrong kind does not compile.
template <class Payload>
struct EventName {
    std::string_view name;
};

struct EventEmitterOptions {
    // Events waiting for delivery beyond this are dropped (and counted): a page that stopped reading must not
    // grow the launcher's memory without bound. Far above what a game spewing log lines queues in practice.
    std::size_t max_pending = 65'536;
};

class EventEmitter {
public:
    explicit EventEmitter(EventSink& sink, EventEmitterOptions options = {});
    // Delivers what is still queued, then stops the delivery thread. Never from the delivery thread itself.
    ~EventEmitter();
    EventEmitter(EventEmitter const&) = delete;
    EventEmitter& operator=(EventEmitter const&) = delete;

    // Any thread; returns at once.
    template <class Payload>
    void emit(EventName<Payload> event, Payload const& payload)
    {
        post({ event.name, std::nullopt, json::to_json(payload) });
    }

    // One message on a progress channel. Any thread; returns at once.
    template <class Message>
    void send(ProgressChannel channel, Message const& message)
    {
        post({ {}, channel, json::to_json(message) });
    }

    // Gives `responder` its answer (`json` resolves, or rejects when `rejected`) once everything queued before it
    // has been delivered. Answers are never dropped for a full queue. Any thread; returns at once.
    void answer(std::unique_ptr<Responder> responder, std::string json, bool rejected);

    // Events dropped because the queue was full or the sink threw.
    [[nodiscard]] std::uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    struct Delivery {
        std::string_view event; // Names are constants that live for the whole program.
        std::optional<ProgressChannel> channel;
        std::string payload;
        std::unique_ptr<Responder> answered; // Set for an answer: `payload` goes to it instead of the sink.
        bool rejected = false;
    };

    void post(Delivery delivery);
    void deliver_until_stopped(std::stop_token stop);
    void deliver(Delivery& delivery);

    EventSink& m_sink;
    EventEmitterOptions m_options;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Delivery> m_queue;
    std::atomic<std::uint64_t> m_dropped { 0 };
    std::jthread m_thread; // Last: it starts after, and is joined before, everything it uses.
};

} // namespace orvane::launcher
