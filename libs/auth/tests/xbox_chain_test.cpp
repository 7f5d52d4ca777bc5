#include "account_fake.hpp"

#include <orvane/auth/xbox_chain.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/time.hpp>

#include <gtest/gtest.h>

namespace orvane::auth {
namespace {

using fakes::Reply;

class XboxChainTest : public testing::AccountFakeTest {
protected:
    Result<AccountSession> sign_in() { return sign_in_with_xbox(*client, endpoints, secrets.ms_access_token); }

    std::string failure_of_chain()
    {
        auto session = sign_in();
        EXPECT_FALSE(session.has_value());
        return session ? std::string() : session.error().message();
    }
};

// The services compare what they are sent: the bodies go out compact, members in ascending byte order, the
// identity token with no blank, and the profile query with the game token as bearer.
TEST_F(XboxChainTest, SendsTheBodiesByteForByteAndBuildsTheSession)
{
    fakes::script_xbox_chain(*server, secrets);
    auto const before = std::chrono::system_clock::now();
    auto session = sign_in();
    auto const after = std::chrono::system_clock::now();
    ASSERT_TRUE(session.has_value()) << session.error().message();

    auto const user = requests_to(fakes::user_auth_path);
    ASSERT_EQ(user.size(), 1U);
    EXPECT_EQ(user[0].method, "POST");
    EXPECT_EQ(user[0].host, "user.auth.xboxlive.com");
    EXPECT_EQ(user[0].header("content-type"), "application/json");
    EXPECT_EQ(user[0].body, R"({"Properties":{"AuthMethod":"RPS","RpsTicket":"d=ms-access-token-3b9d",)"
                            R"("SiteName":"user.auth.xboxlive.com"},"RelyingParty":"http://auth.xboxlive.com",)"
                            R"("TokenType":"JWT"})");
    auto const xsts = requests_to(fakes::xsts_path);
    ASSERT_EQ(xsts.size(), 1U);
    EXPECT_EQ(xsts[0].body, R"({"Properties":{"SandboxId":"RETAIL","UserTokens":["xbl-user-token"]},)"
                            R"("RelyingParty":"rp://api.minecraftservices.com/","TokenType":"JWT"})");
    auto const login = requests_to(fakes::login_path);
    ASSERT_EQ(login.size(), 1U);
    EXPECT_EQ(login[0].body, R"({"identityToken":"XBL3.0 x=uhs-77;xsts-token"})");
    auto const profile = requests_to(fakes::profile_path);
    ASSERT_EQ(profile.size(), 1U);
    EXPECT_EQ(profile[0].method, "GET");
    EXPECT_EQ(profile[0].header("authorization"), "Bearer game-access-token-91f4");

    EXPECT_EQ(session->access_token, secrets.game_token);
    EXPECT_EQ(session->uuid, fakes::tester_uuid);
    EXPECT_EQ(session->name, "Tester");
    EXPECT_EQ(session->xuid, std::optional<std::string>(fakes::tester_xuid));
    // A day after the chain finished, written with the numeric offset, whatever the services said of lifetimes.
    EXPECT_TRUE(session->expires_at.ends_with("+00:00")) << session->expires_at;
    auto const expires = core::parse_rfc3339(session->expires_at);
    ASSERT_TRUE(expires.has_value());
    EXPECT_GE(*expires, before + session_lifetime);
    EXPECT_LE(*expires, after + session_lifetime);
}

TEST_F(XboxChainTest, StopsAtTheFirstStepThatFails)
{
    struct Case {
        std::string name;
        std::string path;
        Reply reply;
        std::string message;
    };
    auto status = [](std::uint16_t code, std::string body) {
        Reply reply = Reply::with_status(code);
        reply.body = std::move(body);
        return reply;
    };
    std::string const long_body(400, 'x');
    Case const cases[] = {
        { "no user hash", fakes::user_auth_path, Reply::ok(R"({"Token":"t","DisplayClaims":{"xui":[]}})"),
          "authentication failed: Xbox Live returned no user hash" },
        { "no user token", fakes::user_auth_path, Reply::ok(R"({"DisplayClaims":{"xui":[{"uhs":"u"}]}})"),
          "authentication failed: Xbox Live returned no token" },
        { "user refusal", fakes::user_auth_path, status(401, long_body),
          "authentication failed: Xbox Live refused the request (HTTP 401 Unauthorized): " + std::string(300, 'x') },
        { "user body", fakes::user_auth_path, Reply::ok("<html>"),
          "authentication failed: Xbox Live returned an unexpected body: expected value at line 1 column 1" },
        { "child account", fakes::xsts_path, Reply::ok(R"({"XErr":2148916238,"Token":"still-here"})"),
          "authentication failed: This is a child account. Add it to a Microsoft family group, then try again." },
        { "xsts no token", fakes::xsts_path, Reply::ok(R"({"XErr":-5})"),
          "authentication failed: Xbox authorization returned no token" },
        { "xsts refusal", fakes::xsts_path, status(503, ""),
          "authentication failed: Xbox Live authorization refused the request (HTTP 503 Service Unavailable): " },
        { "no game token", fakes::login_path, Reply::ok(R"({"token":"x"})"),
          "authentication failed: Minecraft services returned no access token" },
        { "no profile", fakes::profile_path, Reply::with_status(404),
          "authentication failed: This Microsoft account has no Minecraft profile yet. Create one on the Minecraft "
          "website first, then try again." },
        { "profile refusal", fakes::profile_path, Reply::with_status(599),
          "authentication failed: Minecraft services refused the request (HTTP 599 <unknown status code>)" },
        { "profile shape", fakes::profile_path, Reply::ok(R"({"id":"abc"})"),
          "authentication failed: the Minecraft profile response was unexpected: missing field `name` at line 1 "
          "column 12" },
        { "profile body", fakes::profile_path, Reply::ok("[1,"),
          "authentication failed: unexpected Minecraft services body: EOF while parsing a value at line 1 column 3" },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        fakes::script_xbox_chain(*server, secrets);
        server->script(test.path, { test.reply });
        EXPECT_EQ(failure_of_chain(), test.message);
    }
}

// An XSTS answer without the Xbox user id still signs the player in; the session then has no xuid.
TEST_F(XboxChainTest, AcceptsAnAuthorizationWithoutXuidAndAProfileWithoutSkins)
{
    fakes::script_xbox_chain(*server, secrets);
    server->script(fakes::xsts_path, { Reply::ok(R"({"Token":"xsts-token","DisplayClaims":{"xui":[{"uhs":"u"}]}})") });
    server->script(fakes::profile_path, { Reply::ok(R"({"id":"abc","name":"Tester"})") });
    auto session = sign_in();
    ASSERT_TRUE(session.has_value()) << session.error().message();
    EXPECT_FALSE(session->xuid.has_value());
}

TEST(XstsErrorMessage, NamesEachKnownRefusal)
{
    std::string const no_profile = xsts_error_message(2148916227);
    EXPECT_NE(no_profile.find("no Xbox profile"), std::string::npos);
    EXPECT_EQ(xsts_error_message(2148916233), no_profile);
    EXPECT_EQ(xsts_error_message(2148916235),
              "Xbox Live is not available in the country registered to this Microsoft account.");
    EXPECT_EQ(xsts_error_message(2148916236), "Xbox Live requires adult verification for this account in its region.");
    EXPECT_EQ(xsts_error_message(2148916237), "Xbox Live requires adult verification for this account in its region.");
    for (std::uint64_t const code : { 0ULL, 2148916226ULL, 2148916228ULL, 2148916232ULL, 2148916234ULL,
                                      2148916239ULL, ~0ULL })
        EXPECT_EQ(xsts_error_message(code), "Xbox Live refused the sign-in with an unknown error code.") << code;
}

} // namespace
} // namespace orvane::auth
