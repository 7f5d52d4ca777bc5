// A loopback stand-in for a local Ollama server: the model list (/api/tags), a model's card (/api/show) and the
// streamed chat (/api/chat) answering newline-delimited JSON from a script. A script can pause the stream
// silently until the test releases it, break the connection mid-answer, or answer any status.
//
//   auto model = FakeModelServer::start();
//   (*model)->script_chat({ ChatScript::lines({ token_line("Hel"), token_line("lo") }) });
//   auto client = ai::new_ollama_client((*model)->endpoint());
#pragma once

#include <orvane/core/result.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::fakes {

// {"message":{"role":"assistant","content":TEXT},"done":false} and a line feed.
[[nodiscard]] std::string token_line(std::string_view text);
// The server's closing line: an empty content and "done": true.
[[nodiscard]] std::string done_line();

struct ChatScript {
    std::uint16_t status = 200;
    std::string location; // Sent as Location when set (a redirect).
    std::vector<std::string> pieces; // Each goes out as it is, in its own chunk.
    // Before the piece of this index the stream pauses silently until release(); wait_for_hold() sees it.
    std::optional<std::size_t> hold_before;
    // After the release, keep writing blank lines (which a reader skips) until a write fails: how the fake tells
    // that the client closed the connection (wait_for_client_gone()).
    bool probe_after_hold = false;
    bool drop_at_end = false; // Close without ending the body.

    [[nodiscard]] static ChatScript lines(std::vector<std::string> pieces);
};

class FakeModelServer {
public:
    // Listens on an unused port of 127.0.0.1. Other when the socket cannot be made.
    [[nodiscard]] static Result<std::unique_ptr<FakeModelServer>> start();
    ~FakeModelServer();
    FakeModelServer(FakeModelServer const&) = delete;
    FakeModelServer& operator=(FakeModelServer const&) = delete;

    // "http://127.0.0.1:PORT".
    [[nodiscard]] std::string endpoint() const;
    // The answer of /api/tags (200 with no models until set).
    void set_tags(std::uint16_t status, std::string body);
    // The answers of /api/chat in order; the last one repeats.
    void script_chat(std::vector<ChatScript> scripts);
    // The bodies of the chat requests so far, in arrival order.
    [[nodiscard]] std::vector<std::string> chat_bodies() const;
    // The User-Agent of the latest request.
    [[nodiscard]] std::string last_user_agent() const;

    // Blocks until `count` chat answers have reached their hold since the fake started.
    void wait_for_hold(std::size_t count = 1) const;
    void release();
    // Blocks until a probing answer found the client gone.
    void wait_for_client_gone() const;

    struct State;
    explicit FakeModelServer(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> m_state;
};

} // namespace orvane::fakes
