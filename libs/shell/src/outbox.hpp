// Everything the host sends to the page, in one ordered queue: events, progress of calls and call answers. Any
// thread pushes; the main thread takes the whole queue once per main-loop turn.
#pragma once

#include <orvane/shell/invocation.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orvane::shell {

struct OutgoingEvent {
    std::string name;
    std::string payload_json;
};

struct OutgoingProgress {
    std::uint64_t channel = 0;
    std::string payload_json;
};

struct OutgoingAnswer {
    std::uint64_t call = 0;
    Answer answer;
};

using Outgoing = std::variant<OutgoingEvent, OutgoingProgress, OutgoingAnswer>;

class Outbox {
public:
    // `wake` asks the main loop to take the queue; it is called at most once between two takes, without the lock.
    explicit Outbox(std::function<void()> wake) : m_wake(std::move(wake)) { }

    // Any thread; never waits for the page. Dropped after close().
    void push(Outgoing item);
    // Main thread. Everything queued so far, in order.
    [[nodiscard]] std::vector<Outgoing> take();

    using Sink = std::function<void(std::vector<Outgoing>)>;
    // Main thread. Until a sink is set (the page's bridge exists) the queue keeps what it gets; setting one hands
    // it the backlog, clearing it keeps later items queued.
    void set_sink(Sink sink);
    // Main thread, from the wake: hands the queue to the sink, if there is one.
    void drain();
    // After the application ends nothing is delivered any more.
    void close();

private:
    std::function<void()> m_wake;
    Sink m_sink; // Main thread only.
    std::mutex m_mutex;
    std::vector<Outgoing> m_items;
    bool m_wake_pending = false;
    bool m_closed = false;
};

// One script handing events, progress messages and call answers to the page's bridge, in order. Names, payloads
// and answers travel as string literals and are parsed by the page, so no text can become code. Pure.
[[nodiscard]] std::string delivery_script(std::span<Outgoing const> items);

// The text the bridge script settles a call with: {"ok":true,"value":…} or {"ok":false,"error":…}. Pure.
[[nodiscard]] std::string answer_text(Answer const& answer);

} // namespace orvane::shell
