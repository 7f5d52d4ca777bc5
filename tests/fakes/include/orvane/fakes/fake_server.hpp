// A scripted HTTP server on 127.0.0.1 for tests (GET and POST), plain or TLS, that stands in for an outside service. Tests keep
// the real URLs: the client connects to the fake through `connect_to()` and trusts `ca_file()`, so the production
// address checks (https, default port, exact host) run unchanged. Each path answers from a script and can
// misbehave on cue: status sequences, delays, trickled, cut, held or endless bodies, ignored ranges, redirect
// chains.
//
//   auto server = FakeServer::start({ .transport = Transport::Tls, .hosts = { "piston-meta.mojang.com" } });
//   (*server)->script("/mc/game/version_manifest_v2.json", { Reply::with_status(503), Reply::ok(manifest) });
//   options.connect_to = (*server)->connect_to();
//   options.extra_ca_file = (*server)->ca_file();
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::fakes {

enum class RangeMode : std::uint8_t {
    Ignore,  // Always the whole body with the reply's status.
    Honour,  // "Range: bytes=N-" gets 206 from N with Content-Range, or 416 when N is past the end.
};

// One scripted answer.
struct Reply {
    std::uint16_t status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay {}; // Before the head is sent.
    RangeMode range = RangeMode::Ignore;
    // When above 0, the body goes out in pieces of this many bytes with `trickle_interval` before each later piece.
    std::size_t trickle_bytes = 0;
    std::chrono::milliseconds trickle_interval {};
    // The connection closes after this many body bytes, although Content-Length announced the whole body.
    std::optional<std::size_t> cut_after;
    // After this many body bytes (0: right after the head) the reply waits for `release_holds()`; the fake
    // stopping closes it short. A test waits for it with `wait_for_holds()`, so it acts mid-transfer on cue.
    std::optional<std::size_t> hold_after;
    // The body repeats without end, sent chunked with no Content-Length (trickled and held when asked), until the
    // client goes or the fake stops. Ranges and cuts do not apply.
    bool endless = false;
    // The body goes out whole but chunked, with no Content-Length, as a server that announces no length sends it.
    bool unsized = false;

    [[nodiscard]] static Reply ok(std::string body);
    [[nodiscard]] static Reply with_status(std::uint16_t status);
    [[nodiscard]] static Reply redirect(std::string location, std::uint16_t status = 302);
};

struct RecordedRequest {
    std::string host; // The Host header.
    std::string path;
    std::map<std::string, std::string> headers; // Names in lower case.
    std::string method; // "GET" or "POST".
    std::string body; // What a POST sent.
    std::chrono::steady_clock::time_point received;
    std::map<std::string, std::string> query; // The query's parameters, decoded; the last of a repeated name.

    // The header's value, empty when absent. `name` in lower case.
    [[nodiscard]] std::string header(std::string const& name) const;
    // The query parameter's decoded value, empty when absent.
    [[nodiscard]] std::string parameter(std::string const& name) const;
};

enum class Transport : std::uint8_t { Plain, Tls };

struct FakeServerOptions {
    // A plain fake is reached as http://127.0.0.1:PORT (the client refuses plain http to any other host); stand in
    // for a real https service with Tls.
    Transport transport = Transport::Plain;
    // The names the fake answers for: the TLS certificate covers them (besides 127.0.0.1 and localhost) and
    // `connect_to()` sends them here.
    std::vector<std::string> hosts;
};

class FakeServer {
public:
    // Listens on an unused port of 127.0.0.1 and serves on its own threads until destroyed. Other with the reason
    // when the certificate or the socket cannot be made.
    [[nodiscard]] static Result<std::unique_ptr<FakeServer>> start(FakeServerOptions options);
    ~FakeServer(); // Stops serving; replies waiting in a delay or trickle end at once.
    FakeServer(FakeServer const&) = delete;
    FakeServer& operator=(FakeServer const&) = delete;

    // The replies of `path` (without the query), in order; the last one repeats. Unscripted paths answer 404.
    void script(std::string const& path, std::vector<Reply> replies);

    [[nodiscard]] std::uint16_t port() const;
    // "HOST:443:127.0.0.1:PORT" (port 80 for plain) for each host, for HttpClientOptions::connect_to.
    [[nodiscard]] std::vector<std::string> connect_to() const;
    // The PEM file of the certificate authority made for this fake; empty for plain.
    [[nodiscard]] std::filesystem::path const& ca_file() const;

    // Every request so far, in arrival order.
    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    [[nodiscard]] std::size_t request_count(std::string const& path) const;
    // Blocks until `count` replies of `path` have reached their hold (Reply::hold_after) since the fake started.
    void wait_for_holds(std::string const& path, std::size_t count = 1) const;
    // Lets every reply waiting at its hold send the rest of its body. Replies that reach a hold later wait again.
    void release_holds();

    // Requests being answered now, and the most there have been at once.
    [[nodiscard]] int in_flight() const;
    [[nodiscard]] int max_in_flight() const;

    struct State;
    explicit FakeServer(std::unique_ptr<State> state); // For `start`; State is complete only there.

private:
    std::unique_ptr<State> m_state;
};

} // namespace orvane::fakes
