// Sends named events to the page from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace orvane::shell {

class Outbox;

// A cheap, copyable handle. Events keep their order and are batched into one script per main-loop turn. Events
// sent before the window exists wait for it; events that reach no loaded page (during a reload) and events sent
// after the application has ended are dropped. `emit` never waits for the page.
class EventEmitter {
public:
    explicit EventEmitter(std::shared_ptr<Outbox> outbox) : m_outbox(std::move(outbox)) { }

    // `payload_json` reaches the page's listeners parsed; text that is not JSON arrives as null. Any thread.
    void emit(std::string_view event_name, std::string payload_json) const;

private:
    std::shared_ptr<Outbox> m_outbox;
};

} // namespace orvane::shell
