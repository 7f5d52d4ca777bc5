// The launcher's one HTTP client: metadata, catalogue and account requests and the download engine all go through
// it. Every request is a GET over http or https (plain http only to loopback hosts); redirects are followed by the
// client itself so each hop is checked; transient failures are retried.
#pragma once

#include <orvane/core/file_io.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/url.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {

// Clocks of the client. The defaults are the production values; tests shorten them.
struct HttpTimings {
    std::chrono::milliseconds connect_timeout { 15'000 }; // TCP connection and TLS handshake.
    // A download that receives no byte for this long ends as a retryable Http failure. There is no limit on a
    // whole download, so large files take as long as they need.
    std::chrono::milliseconds idle_limit { 60'000 };
    // The fetches (get_bytes, get_json) read small documents into memory, so a silent server is given up on
    // sooner: no byte for this long, connecting included, ends the attempt...
    std::chrono::milliseconds fetch_idle_limit { 10'000 };
    // ...and so does this much time in all, so a server that drips a byte now and then cannot hold a command for
    // long either; still enough for the largest asset index over a slow line.
    std::chrono::milliseconds fetch_attempt_limit { 120'000 };
    // A fetch is asked again only while its failed attempts together took less than this. As long as one
    // attempt's idle limit: a server that has said nothing for that long is not asked again, so the caller waits
    // no longer than the "no data received for ..." it is then told; quick failures are still retried.
    std::chrono::milliseconds fetch_retry_budget { 10'000 };
    // A transfer that receives fewer than `min_rate_bytes_per_second` on average over a whole `min_rate_window`
    // is stalled like an idle one: a trickle of a byte now and then would otherwise keep it alive for ever.
    std::uint64_t min_rate_bytes_per_second = 1024;
    std::chrono::milliseconds min_rate_window { 60'000 };
    // The time one download may spend stalled (silent, or below the minimum rate) over all its attempts: a stall
    // is no passing fault to retry at full length, so a trickling server fails a download within about a minute
    // rather than one window per attempt. Later attempts get what is left as their idle limit and rate window.
    std::chrono::milliseconds download_stall_budget { 60'000 };
    // Pause after a failed attempt of a fetch: this, doubled per attempt (250, 500, 1000 ms).
    std::chrono::milliseconds fetch_retry_wait { 250 };
    // Pause after a failed attempt of a download: this times the attempt's number (400, 800, 1200 ms).
    std::chrono::milliseconds download_retry_wait { 400 };
};

// Told before each pause between attempts; the launcher logs it, tests record it.
struct RetryNotice {
    std::string url;
    int attempt = 0; // Counting from 0.
    std::chrono::milliseconds wait {};
    std::string failure; // The failure's display text.
};

struct HttpClientOptions {
    // The launcher passes "orvane-launcher/1.0.0 (" followed by the project's address and ")".
    std::string user_agent;
    HttpTimings timings;
    // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries: a request for HOST:PORT connects to the other address but
    // keeps its URL, Host header and certificate check. Tests reach loopback fakes with the real URLs this way.
    std::vector<std::string> connect_to;
    // A PEM file of certificate authorities trusted besides the system's own (the test CA). Empty: none.
    std::filesystem::path extra_ca_file;
    // Called on the requesting thread before each pause between attempts; may be empty.
    std::function<void(RetryNotice const&)> on_retry;
    // Called on the downloading thread once a download holds its `.part` file, before it asks for the body; may be
    // empty. Tests change the folder here, as another program could at that moment.
    std::function<void(std::filesystem::path const& part)> on_part_held;
    // Called on the downloading thread once a download's `.part` is written and verified, right before its rename
    // into place; may be empty. Tests swap something else in at the name here, as another program could.
    std::function<void(std::filesystem::path const& part)> on_part_written;
    // The longest body get_bytes and get_json read into memory.
    std::size_t max_body_bytes = core::max_document_bytes;
};

// A shared handle on one connection engine (a libcurl multi handle driven by its own thread, connections reused)
// and an optional allowed-source check. Copies share the engine; it stops when the last copy goes. Requests may be
// made from any number of threads at once.
class HttpClient {
public:
    struct Engine; // Complete only inside the library.

    HttpClient(std::shared_ptr<Engine> engine, SourceCheck check);

    // The same engine and connections with another allowed-source check (empty: none).
    [[nodiscard]] HttpClient with_source_check(SourceCheck check) const;

    [[nodiscard]] SourceCheck const& source_check() const { return m_check; }
    [[nodiscard]] Engine& engine() const { return *m_engine; }

private:
    std::shared_ptr<Engine> m_engine;
    SourceCheck m_check;
};

// Starts the engine's thread. Http with libcurl's text when the engine cannot be built. With a check, every
// address (the first and each redirect) must pass it, and at most 9 redirects are followed; without one, 10.
[[nodiscard]] Result<HttpClient> build_http_client(HttpClientOptions options, SourceCheck check = {});

// A GET with up to 3 attempts, retrying transport failures (no connection, TLS, a refused redirect, the fetch
// limits of `HttpTimings` before the answer's head, the minimum rate) while the fetch retry budget lasts, 429 and
// 5xx answers after the pauses of `HttpTimings` (none after the last attempt), and returns the whole body of a 2xx
// answer.
// Failures: InvalidInput for an address that is not a URL ("invalid download URL"), that the check refuses
// ("download source is not allowed") or that is plain http to a non-loopback host, and "{address}: {text}" for a
// redirect the same rules refuse, none of them retried;
// HttpStatus (address, status) for other answers or the last retried one; Http "{address}: {text}" for transport
// failures and for a body cut off or stalled while reading (not retried); InvalidInput "{address}: the response is
// larger than {n} bytes" past HttpClientOptions::max_body_bytes (not retried); Cancelled when `stop` is requested.
// Blocks the calling thread; any thread but the engine's.
[[nodiscard]] Result<std::string> get_bytes(HttpClient const& client, std::string_view url,
                                            std::stop_token stop = {});

// One request to an account service: a GET, or a POST when `post_body` is set.
struct HttpRequest {
    std::string url;
    std::optional<std::string> post_body;
    std::vector<std::string> headers; // "Name: value" lines, e.g. "Content-Type: application/json".
};

// The answer of any status. `body` holds the whole body, or Http "{url}: {text}" when it broke off or grew past
// `max_answer_bytes`.
struct HttpAnswer {
    std::uint16_t status = 0;
    Result<std::string> body;
};

// Far above any account service's answer; a misbehaving server stops here.
inline constexpr std::size_t max_answer_bytes = 4 * 1024 * 1024;

// Sends `request` once: no retry, and a redirect is an answer like any other (a sign-in must not be replayed or
// sent elsewhere). Failures: InvalidInput as get_bytes for the address; Http "{url}: {text}" when no answer
// came (no connection, TLS, the idle limit); Cancelled when `stop` is requested. Blocks the calling thread; any
// thread but the engine's.
[[nodiscard]] Result<HttpAnswer> send_request(HttpClient const& client, HttpRequest const& request,
                                              std::stop_token stop = {});

// "400 Bad Request": the status and its standard reason phrase, or "{status} <unknown status code>". Pure.
[[nodiscard]] std::string status_with_reason(std::uint16_t status);

// Http "{url}: unexpected response body ({reader's text})".
[[nodiscard]] core::CoreError unexpected_body(std::string_view url, json::Error const& error);

// get_bytes, then the body read as a JSON document of type T by the strict reader. A body that does not read as T
// gives Http "{address}: unexpected response body ({reader's text})".
template <class T>
[[nodiscard]] Result<T> get_json(HttpClient const& client, std::string_view url, std::stop_token stop = {})
{
    auto body = get_bytes(client, url, std::move(stop));
    if (!body)
        return fail(std::move(body).error());
    auto parsed = json::from_json<T>(*body);
    if (!parsed)
        return fail(unexpected_body(url, parsed.error()));
    return std::move(*parsed);
}

} // namespace orvane::net
