// One call of a command from the page: its name, its JSON arguments, the reply that settles the page's promise
// and the channel for progress on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvane::shell {

enum class Outcome : std::uint8_t { Resolved, Rejected };

struct Answer {
    Outcome outcome = Outcome::Rejected;
    std::string json_text; // The result, or the error object {code, message, detail}.
};

// Settles one call exactly once. Move it to any thread and answer from there; the shell delivers the answer to the
// page on the GTK main thread. Dropping a Reply without answering rejects the call with an "internal" error, so
// the page never waits forever.
class Reply {
public:
    using Deliver = std::function<void(Answer)>;

    explicit Reply(Deliver deliver) : m_deliver(std::move(deliver)) { }
    Reply(Reply&& other) noexcept;
    Reply& operator=(Reply&& other) noexcept;
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;
    ~Reply();

    // `json_text` must be JSON: the page parses it. Answering a moved-from or answered Reply does nothing.
    void resolve(std::string json_text) &&;
    void reject(std::string json_text) &&;

private:
    void answer(Outcome outcome, std::string json_text);
    Deliver m_deliver;
};

// The error object the shell sends when a Reply is dropped unanswered.
[[nodiscard]] std::string unanswered_call_error();

// Progress for one call, delivered in order with the shell's events and before the call's answer. Copyable; send
// from any thread, never blocks on the page. A call made without `onProgress` gets a channel that drops everything.
class ProgressChannel {
public:
    using Send = std::function<void(std::string json_text)>;

    ProgressChannel() = default;
    explicit ProgressChannel(Send send) : m_send(std::move(send)) { }

    void send(std::string json_text) const;
    [[nodiscard]] bool active() const { return static_cast<bool>(m_send); }

private:
    Send m_send;
};

struct Invocation {
    std::string command;
    std::string args_json; // Always a JSON value; "{}" when the page gave none.
    Reply reply;
    ProgressChannel progress;
};

using InvokeHandler = std::function<void(Invocation)>;

} // namespace orvane::shell
