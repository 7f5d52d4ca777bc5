// EventSinks for tests: one that discards, one that keeps what it was given.
#pragma once

#include "bridge/event_sink.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orvane::launcher::testing {

class NullSink final : public EventSink {
public:
    void emit(std::string_view, std::string) override { }
    void send(ProgressChannel, std::string) override { }
};

struct Delivered {
    std::string target; // The event's name, or "channel <id>".
    std::string json;
};

// Called from the emitter's one delivery thread; read it after the emitter is gone.
class ListSink : public EventSink {
public:
    void emit(std::string_view event, std::string payload) override
    {
        delivered.push_back({ std::string(event), std::move(payload) });
    }
    void send(ProgressChannel channel, std::string message) override
    {
        delivered.push_back({ "channel " + std::to_string(channel.id), std::move(message) });
    }

    std::vector<Delivered> delivered;
};

} // namespace orvane::launcher::testing
