// An EventSink that keeps every event in delivery order and lets a test wait for the ones it expects: a wait that
// is never satisfied fails the test after a deadline instead of hanging it.
#pragma once

#include "bridge/event_emitter.hpp"
#include "bridge/event_sink.hpp"

#include <orvane/core/json_codec.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher::testing {

class EventLog final : public EventSink {
public:
    using Hook = std::function<void(std::string_view event, std::string const& payload)>;

    void emit(std::string_view event, std::string payload) override
    {
        Hook hook;
        {
            std::lock_guard const lock(m_mutex);
            m_events.push_back({ std::string(event), payload });
            hook = m_hook;
        }
        m_changed.notify_all();
        if (hook)
            hook(event, payload);
    }
    void send(ProgressChannel, std::string) override { }

    // Every event so far as "name payload", in delivery order.
    std::vector<std::string> all() const
    {
        std::lock_guard const lock(m_mutex);
        std::vector<std::string> lines;
        for (auto const& delivered : m_events)
            lines.push_back(delivered.event + " " + delivered.payload);
        return lines;
    }

    // Runs on the delivery thread after each event is recorded.
    void set_hook(Hook hook)
    {
        std::lock_guard const lock(m_mutex);
        m_hook = std::move(hook);
    }

    // Waits until `done` holds for the payloads of `event` delivered so far (in order), and returns them.
    template <class T, class Done>
    std::vector<T> wait_for(EventName<T> event, Done done, std::chrono::seconds deadline = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        std::vector<T> payloads;
        if (!m_changed.wait_for(lock, deadline, [&] {
                payloads = decoded(event);
                return done(payloads);
            }))
            ADD_FAILURE() << "the awaited " << event.name << " event never came";
        return payloads;
    }

    // The payloads of `event` delivered so far.
    template <class T>
    std::vector<T> payloads(EventName<T> event)
    {
        std::lock_guard const lock(m_mutex);
        return decoded(event);
    }

    // The payloads of `event` once `count` of them have arrived.
    template <class T>
    std::vector<T> wait_for_count(EventName<T> event, std::size_t count)
    {
        return wait_for(event, [count](std::vector<T> const& payloads) { return payloads.size() >= count; });
    }

private:
    struct Delivered {
        std::string event;
        std::string payload;
    };

    template <class T>
    std::vector<T> decoded(EventName<T> event) const
    {
        std::vector<T> payloads;
        for (auto const& delivered : m_events) {
            if (delivered.event != event.name)
                continue;
            auto record = json::from_json<T>(delivered.payload);
            EXPECT_TRUE(record) << delivered.payload;
            payloads.push_back(record ? std::move(*record) : T {});
        }
        return payloads;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Delivered> m_events;
    Hook m_hook;
};

} // namespace orvane::launcher::testing
