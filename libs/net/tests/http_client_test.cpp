#include "temp_dir.hpp"
#include "test_client.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/net/download.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orvane::net {
namespace {

using namespace std::chrono_literals;
using core::ErrorKind;
using fakes::Reply;
using testing::client_for;
using testing::RetryLog;

constexpr auto meta_host = "piston-meta.mojang.com";
constexpr auto other_host = "evil.example.com";

class HttpClientTest : public ::testing::Test {
protected:
    std::unique_ptr<fakes::FakeServer> server = testing::start_tls_fake({ meta_host, other_host });
    RetryLog retries;
};

// The fetch retries only what may pass when asked again, with the pauses doubling (10 ms stands for 250 ms); no
// pause follows the last attempt, since nothing comes after it.
TEST_F(HttpClientTest, RetriesTransientAnswersOnly)
{
    struct Case {
        std::string name;
        std::vector<Reply> replies;
        std::size_t requests;
        std::uint16_t failed_status; // 0: the body "ok" arrives.
        std::vector<std::chrono::milliseconds> waits;
    };
    std::vector<Case> const cases {
        { "not-found", { Reply::with_status(404) }, 1, 404, {} },
        { "unavailable", { Reply::with_status(503) }, 3, 503, { 10ms, 20ms } },
        { "error-then-ok", { Reply::with_status(500), Reply::ok("ok") }, 2, 0, { 10ms } },
        { "throttled-then-ok", { Reply::with_status(429), Reply::ok("ok") }, 2, 0, { 10ms } },
        { "forbidden", { Reply::with_status(403) }, 1, 403, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        RetryLog log;
        auto const client = client_for(*server, log);
        auto const path = "/" + c.name;
        server->script(path, c.replies);
        auto const url = fmt::format("https://{}{}", meta_host, path);
        auto const body = get_bytes(client, url);
        EXPECT_EQ(server->request_count(path), c.requests);
        EXPECT_EQ(log.waits(), c.waits);
        if (c.failed_status == 0) {
            ASSERT_TRUE(body) << body.error().message();
            EXPECT_EQ(*body, "ok");
        } else {
            ASSERT_FALSE(body);
            EXPECT_EQ(body.error(), core::CoreError::http_status(url, c.failed_status));
        }
    }
}

TEST_F(HttpClientTest, ProductionPausesAreTheDocumentedOnes)
{
    HttpTimings const defaults;
    EXPECT_EQ(defaults.fetch_retry_wait, 250ms);
    EXPECT_EQ(defaults.download_retry_wait, 400ms);
    EXPECT_EQ(defaults.connect_timeout, 15s);
    EXPECT_EQ(defaults.idle_limit, 60s);
    EXPECT_EQ(defaults.fetch_idle_limit, 10s);
    EXPECT_EQ(defaults.fetch_attempt_limit, 120s);
    EXPECT_EQ(defaults.min_rate_bytes_per_second, 1024u);
    EXPECT_EQ(defaults.min_rate_window, 60s);
    // One window of stall for a whole download: a stalled transfer fails within about a minute.
    EXPECT_EQ(defaults.download_stall_budget, defaults.min_rate_window);
    // One idle limit of silence for a whole fetch: its failure names the time the caller waited.
    EXPECT_EQ(defaults.fetch_retry_budget, defaults.fetch_idle_limit);
    EXPECT_EQ(HttpClientOptions {}.max_body_bytes, 64u << 20);
}

// Scripts /r0 -> /r1 -> ... -> /r{hops} which answers "end".
void script_chain(fakes::FakeServer& server, int hops)
{
    for (int hop = 0; hop < hops; ++hop)
        server.script(fmt::format("/r{}", hop), { Reply::redirect(fmt::format("/r{}", hop + 1)) });
    server.script(fmt::format("/r{}", hops), { Reply::ok("end") });
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit)
{
    struct Case {
        bool with_check;
        int hops;
        bool passes;
    };
    for (auto [with_check, hops, passes] :
         { Case { false, 10, true }, Case { false, 11, false }, Case { true, 9, true }, Case { true, 10, false } }) {
        SCOPED_TRACE(fmt::format("check {} hops {}", with_check, hops));
        script_chain(*server, hops);
        auto const past_limit = fmt::format("/r{}", hops);
        auto const asked_before = server->request_count(past_limit);
        auto const client
            = client_for(*server, retries, with_check ? allow_https_hosts({ meta_host }) : SourceCheck {});
        auto const url = fmt::format("https://{}/r0", meta_host);
        auto const body = get_bytes(client, url);
        if (passes) {
            ASSERT_TRUE(body) << body.error().message();
            EXPECT_EQ(*body, "end");
            continue;
        }
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error().kind(), ErrorKind::InvalidInput);
        if (with_check)
            EXPECT_EQ(body.error().text(),
                      url + ": download redirect is outside the allowed sources or exceeds the redirect limit");
        else
            EXPECT_EQ(body.error().text(), url + ": too many redirects (more than 10)");
        EXPECT_EQ(server->request_count(past_limit), asked_before); // The hop past the limit is never asked.
    }
    EXPECT_TRUE(retries.notices().empty()); // A refusal is final: asking again meets the same rules.
}

TEST_F(HttpClientTest, RefusedSourcesGetNoConnection)
{
    auto const client = client_for(*server, retries, allow_https_hosts({ meta_host }));
    server->script("/x", { Reply::ok("secret") });
    server->script("/jump", { Reply::redirect(fmt::format("https://{}/x", other_host)) });

    auto const direct = get_bytes(client, fmt::format("https://{}/x", other_host));
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), core::CoreError::invalid_input("download source is not allowed"));

    auto const not_url = get_bytes(client, "not a url");
    ASSERT_FALSE(not_url);
    EXPECT_EQ(not_url.error(), core::CoreError::invalid_input("invalid download URL"));

    auto const redirected = get_bytes(client, fmt::format("https://{}/jump", meta_host));
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(server->request_count("/jump"), 1u);

    for (auto const& request : server->requests())
        EXPECT_NE(request.host, other_host);
    EXPECT_EQ(server->request_count("/x"), 0u);
}

TEST_F(HttpClientTest, PlainHttpReachesOnlyLoopback)
{
    auto plain = fakes::FakeServer::start({});
    ASSERT_TRUE(plain);
    auto const client = client_for(*server, retries);
    auto const remote = get_bytes(client, fmt::format("http://{}/x", meta_host));
    ASSERT_FALSE(remote);
    EXPECT_EQ(remote.error().kind(), ErrorKind::InvalidInput);

    server->script("/downgrade", { Reply::redirect(fmt::format("http://{}/x", meta_host)) });
    auto const downgraded = get_bytes(client, fmt::format("https://{}/downgrade", meta_host));
    ASSERT_FALSE(downgraded);
    EXPECT_EQ(downgraded.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(server->request_count("/x"), 0u);

    (*plain)->script("/local", { Reply::ok("here") });
    auto const local = get_bytes(client, fmt::format("http://127.0.0.1:{}/local", (*plain)->port()));
    ASSERT_TRUE(local) << local.error().message();
    EXPECT_EQ(*local, "here");
}

TEST_F(HttpClientTest, SendsTheUserAgentAndNoContentEncoding)
{
    auto const client = client_for(*server, retries);
    server->script("/plain", { Reply::ok(std::string(100'000, 'a')) });
    auto const body = get_bytes(client, fmt::format("https://{}/plain", meta_host));
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(body->size(), 100'000u);
    auto const requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"), "orvane-launcher/1.0.0 (test)");
    EXPECT_EQ(requests[0].header("accept-encoding"), ""); // Digests must see the bytes as published.
    EXPECT_EQ(requests[0].host, meta_host);
}

// A stalled answer must not hang the launcher: the idle limit ends it. A stall in the body is not retried (the
// body read fails after the answer came), a stall before the head is.
TEST_F(HttpClientTest, IdleLimitEndsStalledTransfers)
{
    auto const client = client_for(*server, retries, {}, testing::with_short_idle_limit());
    Reply stalled_body = Reply::ok(std::string(64, 'x'));
    stalled_body.trickle_bytes = 8;
    stalled_body.trickle_interval = 60s;
    server->script("/stalled-body", { stalled_body });
    auto const url = fmt::format("https://{}/stalled-body", meta_host);
    auto const body = get_bytes(client, url);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), core::CoreError::http(url + ": no data received for 1000 ms"));
    EXPECT_EQ(server->request_count("/stalled-body"), 1u);

    Reply stalled_head = Reply::ok("late");
    stalled_head.delay = 60s;
    server->script("/stalled-head", { stalled_head, Reply::ok("in time") });
    auto const retried = get_bytes(client, fmt::format("https://{}/stalled-head", meta_host));
    ASSERT_TRUE(retried) << retried.error().message();
    EXPECT_EQ(*retried, "in time");
}

// A metadata fetch has its own clocks, far shorter than a download's: a server that never answers is given up on
// after the fetch idle limit, asked again only while the retry budget lasts, and one that drips bytes (never idle)
// after the attempt limit. A download through the same client still takes as long as its body needs.
TEST_F(HttpClientTest, FetchLimitsEndSilentAndDrippingAnswersButNotDownloads)
{
    auto timings = testing::fast_timings(); // The engine's own idle limit stays at 5 s.
    timings.fetch_idle_limit = 1'000ms;
    timings.fetch_attempt_limit = 3'000ms;
    timings.fetch_retry_budget = 1'000ms; // As long as the idle limit, as the launcher runs.
    auto const client = client_for(*server, retries, {}, timings);
    auto roomy_timings = timings;
    roomy_timings.fetch_retry_budget = 10'000ms;
    auto const roomy_client = client_for(*server, retries, {}, roomy_timings);

    Reply silent = Reply::ok("late");
    silent.delay = 60s;
    Reply dripping = Reply::ok(std::string(200, 'x'));
    dripping.trickle_bytes = 1;
    dripping.trickle_interval = 20ms; // 4 s for the whole body, never 1 s without a byte.
    struct Case {
        std::string name;
        HttpClient const& client;
        Reply reply;
        std::size_t requests;
        std::string failure;
    };
    // A silent server used to be waited on for the idle limit three times over, while the failure named one.
    std::vector<Case> const cases {
        { "silent", client, silent, 1, "no data received for 1000 ms" },
        { "silent-with-budget-left", roomy_client, silent, 3, "no data received for 1000 ms" },
        { "dripping", client, dripping, 1, "no complete answer within 3000 ms" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const path = "/" + c.name;
        server->script(path, { c.reply });
        auto const url = fmt::format("https://{}{}", meta_host, path);
        auto const body = get_bytes(c.client, url);
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error(), core::CoreError::http(fmt::format("{}: {}", url, c.failure)));
        EXPECT_EQ(server->request_count(path), c.requests);
    }

    Reply slow_file = Reply::ok(std::string(160, 'y'));
    slow_file.trickle_bytes = 1;
    slow_file.trickle_interval = 25ms; // 4 s in all: past the fetch attempt limit.
    server->script("/slow-file", { slow_file });
    orvane::testing::TempDir temp;
    auto const downloaded = download_file(Downloader(client),
                                          { fmt::format("https://{}/slow-file", meta_host), temp.path() / "slow.bin", {}, {} });
    ASSERT_TRUE(downloaded) << downloaded.error().message();
    EXPECT_EQ(server->request_count("/slow-file"), 1u);
}

// A trickle that never idles (a byte every 2 s kept a 10 KB answer alive for minutes) ends once a
// whole window brings less than the minimum rate.
TEST_F(HttpClientTest, ATransferBelowTheMinimumRateIsStalled)
{
    auto const client = client_for(*server, retries, {}, testing::with_short_rate_window());
    Reply trickle = Reply::ok(std::string(10'000, 't'));
    trickle.trickle_bytes = 1;
    trickle.trickle_interval = 10ms;
    server->script("/trickle", { trickle });
    auto const url = fmt::format("https://{}/trickle", meta_host);
    auto const body = get_bytes(client, url);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), core::CoreError::http(url + ": fewer than 20000 bytes per second received for 1000 ms"));
}

// An endless or huge answer must end with an error, not with the launcher's memory (an endless manifest grew the
// process to 2.3 GB).
TEST_F(HttpClientTest, BodiesPastTheLimitAreRefused)
{
    constexpr std::size_t limit = 1000;
    auto const client = client_for(*server, retries, {}, testing::fast_timings(), limit);
    Reply endless = Reply::ok("{\"versions\": [");
    endless.endless = true;
    struct Case {
        std::string path;
        Reply reply;
        bool refused;
    };
    Case const cases[] = {
        { "/at-limit", Reply::ok(std::string(limit, 'a')), false },
        { "/announced", Reply::ok(std::string(limit + 1, 'a')), true },
        { "/endless", endless, true },
    };
    for (auto const& [path, reply, refused] : cases) {
        SCOPED_TRACE(path);
        server->script(path, { reply });
        auto const url = fmt::format("https://{}{}", meta_host, path);
        auto const body = get_bytes(client, url);
        EXPECT_EQ(server->request_count(path), 1u);
        if (!refused) {
            ASSERT_TRUE(body) << body.error().message();
            EXPECT_EQ(body->size(), limit);
            continue;
        }
        ASSERT_FALSE(body);
        EXPECT_EQ(body.error(), core::CoreError::invalid_input(url + ": the response is larger than 1000 bytes"));
    }
}

// The same at the production limit, reached by a fake that streams fast.
TEST_F(HttpClientTest, AnEndlessBodyStopsAtTheProductionLimit)
{
    auto const client = client_for(*server, retries);
    Reply endless = Reply::ok(std::string(1 << 20, 'e'));
    endless.endless = true;
    server->script("/endless", { endless });
    auto const url = fmt::format("https://{}/endless", meta_host);
    auto const body = get_bytes(client, url);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(),
              core::CoreError::invalid_input(fmt::format("{}: the response is larger than {} bytes", url, 64 << 20)))
        << body.error().message();
}

struct Named {
    std::string name;
    int size = 0;
};

} // namespace
} // namespace orvane::net

template <>
struct orvane::json::Codec<orvane::net::Named> : orvane::json::RecordCodec<orvane::net::Named> {
    static constexpr std::string_view name = "Named";
    static constexpr auto fields = std::tuple {
        required("name", &orvane::net::Named::name),
        required("size", &orvane::net::Named::size),
    };
};

namespace orvane::net {
namespace {

TEST_F(HttpClientTest, GetJsonReportsBodiesOfTheWrongShapeAsHttp)
{
    auto const client = client_for(*server, retries);
    server->script("/good", { Reply::ok(R"({"name":"a","size":3})") });
    server->script("/bad", { Reply::ok(R"({"size":3})") });

    auto const good = get_json<Named>(client, fmt::format("https://{}/good", meta_host));
    ASSERT_TRUE(good) << good.error().message();
    EXPECT_EQ(good->name, "a");

    auto const url = fmt::format("https://{}/bad", meta_host);
    auto const bad = get_json<Named>(client, url);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              core::CoreError::http(url + ": unexpected response body (missing field `name` at line 1 column 10)"));
}

// The account services' requests: a POST goes out once with its headers and body, and every status comes back
// with its body for the caller to read, a 503 included (a sign-in must not be replayed).
TEST_F(HttpClientTest, SendRequestPostsOnceAndHandsBackAnyStatus)
{
    auto const client = client_for(*server, retries);
    Reply refused = Reply::with_status(503);
    refused.body = R"({"error":"busy"})";
    server->script("/token", { refused });
    auto const answer = send_request(
        client, { fmt::format("https://{}/token", meta_host), "a=1&b=2", { "Content-Type: application/x-www-form-urlencoded" } });
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(answer->body, std::string(R"({"error":"busy"})"));
    auto const requests = server->requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&b=2");
    EXPECT_EQ(requests[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(retries.waits().empty());

    // A redirect is an answer too, never followed; plain http to another host is refused before sending.
    server->script("/moved", { Reply::redirect(fmt::format("https://{}/token", other_host)) });
    auto const moved = send_request(client, { fmt::format("https://{}/moved", meta_host), std::nullopt, {} });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(server->request_count("/token"), 1U);
    auto const plain = send_request(client, { "http://example.com/token", std::string(), {} });
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().kind(), ErrorKind::InvalidInput);
}

// A server that sends without end cannot fill memory: past the cap the body is refused, the status still read.
TEST_F(HttpClientTest, SendRequestCapsTheBody)
{
    auto const client = client_for(*server, retries);
    server->script("/huge", { Reply::ok(std::string(max_answer_bytes + 1, 'x')) });
    auto const answer = send_request(client, { fmt::format("https://{}/huge", meta_host), std::nullopt, {} });
    ASSERT_TRUE(answer) << answer.error().message();
    EXPECT_EQ(answer->status, 200);
    ASSERT_FALSE(answer->body);
    EXPECT_NE(answer->body.error().text().find("larger than 4194304 bytes"), std::string::npos);
}

TEST(StatusWithReason, NamesStandardStatusesOnly)
{
    EXPECT_EQ(status_with_reason(400), "400 Bad Request");
    EXPECT_EQ(status_with_reason(503), "503 Service Unavailable");
    EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

} // namespace
} // namespace orvane::net
