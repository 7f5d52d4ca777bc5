#include "account_fake.hpp"

#include <orvane/auth/device_code.hpp>
#include <orvane/auth/oauth.hpp>
#include <orvane/core/error.hpp>

#include <gtest/gtest.h>

#include <mutex>

namespace orvane::auth {
namespace {

using namespace std::chrono_literals;
using fakes::Reply;
using Clock = std::chrono::steady_clock;

// A clock that only the poller's pauses move, and the virtual times at which each poll went out.
class VirtualClock {
public:
    PollClock poll_clock()
    {
        return { [this] { return now(); },
                 [this](std::chrono::milliseconds duration, std::stop_token) {
                     std::lock_guard const lock(m_mutex);
                     m_now += duration;
                     return true;
                 } };
    }
    Clock::time_point now() const
    {
        std::lock_guard const lock(m_mutex);
        return m_now;
    }
    static Clock::time_point start() { return Clock::time_point(1000h); }

private:
    mutable std::mutex m_mutex;
    Clock::time_point m_now = start();
};

class DeviceCodeTest : public testing::AccountFakeTest {
protected:
    Result<MsToken> poll(std::uint64_t interval, std::uint64_t validity, PollClock const& clock)
    {
        return poll_device_token(*client, endpoints, secrets.device_code, interval, validity, clock);
    }
    VirtualClock time;
};

TEST_F(DeviceCodeTest, AsksForACodeWithTheClientAndScope)
{
    server->script(fakes::device_code_path,
                   { Reply::ok(R"({"device_code":"d","user_code":"U","verification_uri":"https://v","expires_in":900})") });
    auto response = request_device_code(*client, endpoints);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->interval, 0U); // Absent: the poller then waits one second.
    EXPECT_EQ(response->message, "");
    auto const sent = requests_to(fakes::device_code_path);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].host, "login.microsoftonline.com");
    EXPECT_EQ(sent[0].header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[0].body, "client_id=4f7a2c91d06b3e58&scope=XboxLive.signin%20offline_access");

    Reply refused = Reply::with_status(400);
    refused.body = R"({"error":"invalid_client","error_description":"unknown app"})";
    server->script(fakes::device_code_path, { refused });
    auto const refusal = request_device_code(*client, endpoints);
    ASSERT_FALSE(refusal.has_value());
    EXPECT_EQ(refusal.error().message(), "authentication failed: Microsoft refused the device code request (HTTP 400 "
                                         "Bad Request): invalid_client: unknown app");

    server->script(fakes::device_code_path, { Reply::ok(R"({"device_code":"d"})") });
    auto const shape = request_device_code(*client, endpoints);
    ASSERT_FALSE(shape.has_value());
    EXPECT_EQ(shape.error().message(),
              "authentication failed: unexpected device code response: missing field `user_code` at line 1 column 19");
}

// Pending twice, then slow_down, then the token: the first poll one interval after the start, a plain interval
// between polls, and five seconds more after slow_down.
TEST_F(DeviceCodeTest, PollsAtTheIntervalAndSlowsDownWhenAsked)
{
    server->script(fakes::token_path, { fakes::oauth_error("authorization_pending"),
                                        fakes::oauth_error("authorization_pending"), fakes::oauth_error("slow_down"),
                                        fakes::oauth_error("authorization_pending"),
                                        Reply::ok(fakes::token_answer(secrets)) });
    std::vector<std::chrono::milliseconds> pauses;
    auto clock = time.poll_clock();
    clock.sleep = [&, advance = clock.sleep](std::chrono::milliseconds duration, std::stop_token stop) {
        pauses.push_back(duration);
        return advance(duration, std::move(stop));
    };
    auto token = poll(2, 900, clock);
    ASSERT_TRUE(token.has_value()) << token.error().message();
    EXPECT_EQ(token->access_token, secrets.ms_access_token);
    EXPECT_EQ(token->refresh_token, std::optional<std::string>(secrets.refresh_token));
    // Each poll follows its pause; slow_down adds five seconds once, then the plain interval returns.
    EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds> { 2s, 2s, 2s, 5s, 2s, 2s }));
    auto const polls = requests_to(fakes::token_path);
    ASSERT_EQ(polls.size(), 5U);
    EXPECT_EQ(polls[0].body, "client_id=4f7a2c91d06b3e58&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code"
                             "&device_code=DEVICE-CODE-7c1f0e");
}

TEST_F(DeviceCodeTest, EndsWithTheWordsOfEachRefusal)
{
    struct Case {
        std::string name;
        Reply reply;
        std::string message;
    };
    Reply not_json = Reply::with_status(500);
    not_json.body = std::string(150, 'a') + "\xc3\xa9" + std::string(100, 'b');
    Case const cases[] = {
        { "expired", fakes::oauth_error("expired_token"),
          "authentication failed: the sign-in code expired; start the sign-in again" },
        { "bad code", fakes::oauth_error("bad_verification_code"),
          "authentication failed: the sign-in code expired; start the sign-in again" },
        { "declined", fakes::oauth_error("authorization_declined"), "authentication failed: the sign-in was declined" },
        { "invalid grant", fakes::oauth_error("invalid_grant", "AADSTS70000: grant is invalid"),
          "authentication failed: Microsoft rejected the sign-in (HTTP 400 Bad Request): invalid_grant: AADSTS70000: "
          "grant is invalid" },
        // Cut after 200 characters, the two-byte one counted once.
        { "not json", not_json,
          "authentication failed: Microsoft rejected the sign-in (HTTP 500 Internal Server Error): "
              + std::string(150, 'a') + "\xc3\xa9" + std::string(49, 'b') },
        { "bad token", Reply::ok(R"({"refresh_token":"r"})"),
          "authentication failed: unexpected token response: missing field `access_token` at line 1 column 21" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        server->script(fakes::token_path, { test.reply });
        VirtualClock fresh;
        auto const token = poll(1, 900, fresh.poll_clock());
        ASSERT_FALSE(token.has_value());
        EXPECT_EQ(token.error().message(), test.message);
    }
}

// The deadline is the code's validity, at most 30 minutes; it is checked before each wait.
TEST_F(DeviceCodeTest, GivesUpAtTheDeadline)
{
    server->script(fakes::token_path, { fakes::oauth_error("authorization_pending") });
    struct Case {
        std::uint64_t validity;
        std::uint64_t interval;
        std::chrono::seconds waited;
    };
    for (auto const& [validity, interval, waited] : { Case { 900, 300, 900s }, Case { 3600, 600, 1800s },
                                                      Case { 10, 0, 10s } }) {
        SCOPED_TRACE(validity);
        VirtualClock clock;
        auto const token = poll(interval, validity, clock.poll_clock());
        ASSERT_FALSE(token.has_value());
        EXPECT_EQ(token.error().message(),
                  "authentication failed: the sign-in code expired before it was used; start again");
        EXPECT_EQ(clock.now() - VirtualClock::start(), waited);
    }
}

// The one test on the real clock: the production pauses really wait a whole interval between polls.
TEST_F(DeviceCodeTest, WaitsRealIntervals)
{
    server->script(fakes::token_path, { fakes::oauth_error("authorization_pending"), Reply::ok(fakes::token_answer(secrets)) });
    auto const started = Clock::now();
    auto const token = poll(1, 900, PollClock {});
    ASSERT_TRUE(token.has_value()) << token.error().message();
    auto const polls = requests_to(fakes::token_path);
    ASSERT_EQ(polls.size(), 2U);
    EXPECT_GE(polls[0].received - started, 1s);
    EXPECT_GE(polls[1].received - polls[0].received, 1s);
}

TEST(OAuthErrors, ClassifiesAndDescribesErrorAnswers)
{
    EXPECT_EQ(oauth_error_code(R"({"error":"slow_down"})"), OAuthError::SlowDown);
    EXPECT_EQ(oauth_error_code(R"({"error":"server_error"})"), OAuthError::Other);
    EXPECT_EQ(oauth_error_code(R"({"error":5})"), std::nullopt);
    EXPECT_EQ(oauth_error_code("[]"), std::nullopt);
    EXPECT_EQ(oauth_error_code("nope"), std::nullopt);
    EXPECT_EQ(oauth_error_detail("[1]"), "unknown_error");
    EXPECT_EQ(oauth_error_detail(R"({"error_description":"d"})"), "unknown_error: d");
    EXPECT_EQ(oauth_error_detail(R"({"error":"e","error_description":7})"), "e");
}

} // namespace
} // namespace orvane::auth
