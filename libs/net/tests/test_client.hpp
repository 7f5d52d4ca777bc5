// A client pointed at a fake with the real URLs, with short clocks and its retry pauses recorded.
#pragma once

#include <orvane/fakes/fake_server.hpp>
#include <orvane/net/http_client.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::net::testing {

using namespace std::chrono_literals;

// Short clocks: tests see the same schedule, scaled down. The idle limit stays long enough that a busy machine
// never trips it by accident; the tests of the limit itself use `with_short_idle_limit`.
inline HttpTimings fast_timings()
{
    HttpTimings timings;
    timings.connect_timeout = 5'000ms;
    timings.idle_limit = 5'000ms;
    timings.fetch_idle_limit = 5'000ms;
    timings.fetch_attempt_limit = 60'000ms;
    timings.fetch_retry_wait = 10ms;
    timings.download_retry_wait = 5ms;
    return timings;
}

inline HttpTimings with_short_idle_limit()
{
    auto timings = fast_timings();
    // Long enough that a loaded machine's pauses never pass for a stall, short enough to keep the tests quick.
    timings.idle_limit = 1'000ms;
    timings.fetch_idle_limit = 1'000ms;
    return timings;
}

// A minimum rate no fake trickle reaches, over a short window; the fake's bytes keep the idle limit away.
inline HttpTimings with_short_rate_window()
{
    auto timings = fast_timings();
    timings.min_rate_bytes_per_second = 20'000;
    timings.min_rate_window = 1'000ms;
    return timings;
}

class RetryLog {
public:
    void record(RetryNotice const& notice)
    {
        std::lock_guard const lock(m_mutex);
        m_notices.push_back(notice);
    }
    [[nodiscard]] std::vector<std::chrono::milliseconds> waits() const
    {
        std::lock_guard const lock(m_mutex);
        std::vector<std::chrono::milliseconds> waits;
        for (auto const& notice : m_notices)
            waits.push_back(notice.wait);
        return waits;
    }
    [[nodiscard]] std::vector<RetryNotice> notices() const
    {
        std::lock_guard const lock(m_mutex);
        return m_notices;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RetryNotice> m_notices;
};

inline std::unique_ptr<fakes::FakeServer> start_tls_fake(std::vector<std::string> hosts)
{
    auto server = fakes::FakeServer::start({ fakes::Transport::Tls, std::move(hosts) });
    if (!server) {
        ADD_FAILURE() << server.error().message();
        return nullptr;
    }
    return std::move(*server);
}

inline HttpClientOptions options_for(fakes::FakeServer const& server, RetryLog& retries,
                                     HttpTimings timings = fast_timings(),
                                     std::size_t max_body_bytes = core::max_document_bytes)
{
    HttpClientOptions options;
    options.max_body_bytes = max_body_bytes;
    options.user_agent = "orvane-launcher/1.0.0 (test)";
    options.timings = timings;
    options.connect_to = server.connect_to();
    options.extra_ca_file = server.ca_file();
    options.on_retry = [&retries](RetryNotice const& notice) { retries.record(notice); };
    return options;
}

inline HttpClient client_with(HttpClientOptions options, SourceCheck check = {})
{
    auto client = build_http_client(std::move(options), std::move(check));
    if (!client) {
        ADD_FAILURE() << client.error().message();
        std::abort(); // No test of the client can go on without one.
    }
    return std::move(*client);
}

inline HttpClient client_for(fakes::FakeServer const& server, RetryLog& retries, SourceCheck check = {},
                             HttpTimings timings = fast_timings(),
                             std::size_t max_body_bytes = core::max_document_bytes)
{
    return client_with(options_for(server, retries, timings, max_body_bytes), std::move(check));
}

} // namespace orvane::net::testing
