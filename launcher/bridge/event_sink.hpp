// Where events leave the command layer. The shell glue implements it over its webview; tests implement it over
// a list.
#pragma once

#include "bridge/progress_channel.hpp"

#include <string>
#include <string_view>

namespace orvane::launcher {

// Called from the emitter's one delivery thread, in emitting order. A delivery that fails (no window, the page
// reloading) is dropped by the implementation; an exception thrown here drops that one event.
class EventSink {
public:
    virtual ~EventSink() = default;
    // Broadcasts `payload` (compact JSON) to every listener of `event` ("install:progress").
    virtual void emit(std::string_view event, std::string payload) = 0;
    // Sends `message` (compact JSON) to one progress channel only, never as a broadcast.
    virtual void send(ProgressChannel channel, std::string message) = 0;
};

} // namespace orvane::launcher
