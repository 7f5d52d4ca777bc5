// What the dispatch benchmarks hand the dispatcher: a sink that drops events, and a responder that counts answers
// so a benchmark can wait for the one it started.
#pragma once

#include "bridge/event_sink.hpp"
#include "bridge/responder.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::launcher::bench {

class DiscardingSink final : public EventSink {
public:
    void emit(std::string_view, std::string) override { }
    void send(ProgressChannel, std::string) override { }
};

class CountingResponder final : public Responder {
public:
    explicit CountingResponder(std::atomic<std::uint64_t>& answers) : m_answers(answers) { }
    void resolve(std::string) override { answered(); }
    void reject(std::string) override { answered(); }

private:
    void answered()
    {
        m_answers.fetch_add(1, std::memory_order_release);
        m_answers.notify_one();
    }
    std::atomic<std::uint64_t>& m_answers;
};

} // namespace orvane::launcher::bench
