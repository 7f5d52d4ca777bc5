// How one invoke of the front end reaches the command layer, and how its one answer goes back. The shell glue
// adapts its own call and reply machinery to these; nothing here knows of GTK or the webview.
#pragma once

#include <memory>
#include <string>

namespace orvane::launcher {

// The way back for one invoke. Implementations accept exactly one call of either function, from any thread,
// and must not block on the front end. Both take compact JSON text: the result, or the rejection value (a
// command error object, or a plain JSON string for an argument failure).
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(std::string json) = 0;
    virtual void reject(std::string json) = 0;
};

struct Invoke {
    std::string command;   // UTF-8, compared byte for byte.
    std::string arguments; // JSON text of the argument object.
    std::unique_ptr<Responder> responder;
};

} // namespace orvane::launcher
