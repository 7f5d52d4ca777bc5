/*
 * Builds clients that share one engine and fetches small bodies into memory. A fetch retries until
 * it has a 2xx head, then reads the body in chunks under a size cap. Retries cover only the part
 * up to the head: once the body is being read, a failure goes straight to the caller.
 */
#include <orvane/net/http_client.hpp>

#include "engine.hpp"
#include "request.hpp"

#include <fmt/format.h>

#include <chrono>

namespace orvane::net {

namespace {

// Counts the first try, so at most two retries follow it.
constexpr int fetch_attempts = 3;
// Caps the doubling of the wait at 32 times the base. Three attempts use only shifts 0 and 1: a
// base of 200 ms gives pauses of 200 and 400 ms.
constexpr int longest_wait_shift = 5;

// The GET of one address with its retries; the answer is a 2xx whose body is still to be read.
Result<OpenResponse> send_with_retry(HttpClient const& client, std::string_view url, std::stop_token const& stop)
{
    auto const& timings = client.engine().options.timings;
    RequestLimits const limits { timings.fetch_idle_limit, timings.fetch_attempt_limit };
    std::chrono::steady_clock::duration failed_attempts {};
    for (int attempt = 0;; ++attempt) {
        // Asked afresh on each attempt; an error here returns at once, without a retry.
        auto const address = ORVANE_TRY(download_request(client, url));
        auto const started = std::chrono::steady_clock::now();
        auto response = open_response(client, address, std::nullopt, stop, limits);
        if (response && response->head.status >= 200 && response->head.status <= 299)
            return response;
        core::CoreError failure = response ? core::CoreError::http_status(std::string(url), response->head.status)
                                           : std::move(response).error();
        // Any answer outside 2xx still has an open body, which is dropped here so its connection
        // may serve the next attempt.
        if (response)
            response->exchange.discard();
        // Adds up only the time spent in failed attempts; the pauses between them do not count
        // towards the retry budget.
        failed_attempts += std::chrono::steady_clock::now() - started;
        if (!is_retryable(failure) || attempt + 1 == fetch_attempts || failed_attempts >= timings.fetch_retry_budget)
            return fail(std::move(failure));
        // No pause after the last attempt: nothing follows it, and an offline start would wait on it for nothing.
        auto const wait = timings.fetch_retry_wait * (1 << std::min(attempt, longest_wait_shift));
        // False is taken to mean that the wait was stopped, so the caller gets Cancelled and not
        // the last failure.
        if (!pause_before_retry(client, url, attempt, wait, failure, stop))
            return fail(core::CoreError::cancelled());
    }
}

} // namespace

HttpClient::HttpClient(std::shared_ptr<Engine> engine, SourceCheck check)
    : m_engine(std::move(engine))
    , m_check(std::move(check))
{
}

HttpClient HttpClient::with_source_check(SourceCheck check) const
{
    // The new client shares the engine, and so its connections and options; only the check
    // differs.
    return HttpClient(m_engine, std::move(check));
}

Result<HttpClient> build_http_client(HttpClientOptions options, SourceCheck check)
{
    // The settings are copied out of the options here, before the options themselves are moved
    // into the engine below.
    auto reactor = ORVANE_TRY(Reactor::start(ReactorSettings {
        options.user_agent,
        options.timings.connect_timeout,
        options.timings.idle_limit,
        options.timings.min_rate_bytes_per_second,
        options.timings.min_rate_window,
        options.connect_to,
        options.extra_ca_file,
    }));
    auto engine = std::make_shared<HttpClient::Engine>(HttpClient::Engine { std::move(options), std::move(reactor) });
    return HttpClient(std::move(engine), std::move(check));
}

core::CoreError unexpected_body(std::string_view url, json::Error const& error)
{
    return core::CoreError::http(fmt::format("{}: unexpected response body ({})", url, error.text()));
}

Result<std::string> get_bytes(HttpClient const& client, std::string_view url, std::stop_token stop)
{
    auto response = ORVANE_TRY(send_with_retry(client, url, stop));
    auto const limit = client.engine().options.max_body_bytes;
    auto const too_large = [&] {
        response.exchange.discard();
        return fail(core::CoreError::invalid_input(
            fmt::format("{}: the response is larger than {} bytes", url, limit)));
    };
    // An announced length over the limit is refused before any of the body is read.
    if (response.head.content_length && *response.head.content_length > limit)
        return too_large();
    std::string body;
    for (;;) {
        auto chunk = response.exchange.next_chunk(stop);
        if (!chunk) {
            // Cancelled passes through unchanged so callers can still tell it by its kind; other
            // errors become Http with the address in front.
            if (chunk.error().kind() == core::ErrorKind::Cancelled)
                return fail(std::move(chunk).error());
            return fail(core::CoreError::http(fmt::format("{}: {}", url, chunk.error().text())));
        }
        if (!*chunk)
            return body;
        // Subtracting cannot wrap, because body never grows past the limit. With a limit of 100
        // and 90 bytes held, a chunk of 10 fits and one of 11 is refused.
        if ((*chunk)->size() > limit - body.size())
            return too_large();
        body += **chunk;
    }
}

} // namespace orvane::net
