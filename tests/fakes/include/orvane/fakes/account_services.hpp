// The Microsoft identity platform, Xbox Live and the game services as one TLS fake: the hosts it answers for and
// the scripted answers of a whole sign-in, with each token a distinct text a test can search every output for.
#pragma once

#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace orvane::fakes {

// Meant for `FakeServerOptions::hosts`, so the certificate covers these names and `connect_to()`
// sends them to the fake.
inline std::vector<std::string> account_hosts()
{
    return { "login.microsoftonline.com", "user.auth.xboxlive.com", "xsts.auth.xboxlive.com",
             "api.minecraftservices.com" };
}

// `FakeServer::script` goes by path alone, not by host, so these paths must stay distinct for one
// server to play all four hosts.
inline constexpr char const* device_code_path = "/consumers/oauth2/v2.0/devicecode";
inline constexpr char const* token_path = "/consumers/oauth2/v2.0/token";
inline constexpr char const* user_auth_path = "/user/authenticate";
inline constexpr char const* xsts_path = "/xsts/authorize";
inline constexpr char const* login_path = "/authentication/login_with_xbox";
inline constexpr char const* profile_path = "/minecraft/profile";

// The secrets of a scripted sign-in.
struct AccountSecrets {
    // Pass the same object to each helper below, so the values a test searches for are the ones
    // the fake sent.
    std::string device_code = "DEVICE-CODE-7c1f0e";
    std::string ms_access_token = "ms-access-token-3b9d";
    std::string refresh_token = "ms-refresh-token-5a2e";
    std::string game_token = "game-access-token-91f4";
};

// Thirty-two hexadecimal digits without dashes, sent as the profile's `id`.
inline constexpr char const* tester_uuid = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline constexpr char const* tester_xuid = "2535400000000001";

// Doubled braces are `fmt` escapes for literal ones, and the three pieces join into one format
// string. `interval` is the wait in seconds between polls that the client is told to keep.
inline std::string device_code_answer(AccountSecrets const& secrets, unsigned interval = 1)
{
    return fmt::format(R"({{"device_code":"{}","user_code":"ABCD-EFGH","verification_uri":)"
                       R"("https://www.microsoft.com/link","expires_in":900,"interval":{},)"
                       R"("message":"Enter ABCD-EFGH at https://www.microsoft.com/link"}})",
                       secrets.device_code, interval);
}

// Without a refresh token the key is left out altogether, not sent empty.
inline std::string token_answer(AccountSecrets const& secrets, bool with_refresh_token = true)
{
    if (!with_refresh_token)
        return fmt::format(R"({{"access_token":"{}","expires_in":3600}})", secrets.ms_access_token);
    return fmt::format(R"({{"access_token":"{}","refresh_token":"{}","expires_in":3600}})", secrets.ms_access_token,
                       secrets.refresh_token);
}

// `oauth_error("authorization_pending")` answers 400 with {"error":"authorization_pending"}. Both
// texts go in unescaped, so they must not hold quotes or backslashes.
inline Reply oauth_error(std::string const& error, std::string const& description = "")
{
    Reply reply = Reply::with_status(400);
    reply.body = description.empty() ? fmt::format(R"({{"error":"{}"}})", error)
                                     : fmt::format(R"({{"error":"{}","error_description":"{}"}})", error, description);
    return reply;
}

// The Xbox and game-services steps of a sign-in of "Tester", answering with `secrets.game_token`.
inline void script_xbox_chain(FakeServer& server, AccountSecrets const& secrets)
{
    // This body is not formatted, so its braces are single, unlike the three below. Each path gets
    // one reply, which repeats for later requests whatever they send; a test that cares what was
    // sent must look at `requests()`. The `uhs` value is the same in both Xbox answers.
    server.script(user_auth_path, { Reply::ok(R"({"Token":"xbl-user-token","DisplayClaims":{"xui":[{"uhs":"uhs-77"}]}})") });
    server.script(xsts_path, { Reply::ok(fmt::format(
                                 R"({{"Token":"xsts-token","DisplayClaims":{{"xui":[{{"uhs":"uhs-77","xid":"{}"}}]}}}})",
                                 tester_xuid)) });
    server.script(login_path, { Reply::ok(fmt::format(R"({{"access_token":"{}","expires_in":86400}})",
                                                      secrets.game_token)) });
    server.script(profile_path, { Reply::ok(fmt::format(R"({{"id":"{}","name":"Tester","skins":[],"capes":[]}})",
                                                        tester_uuid)) });
}

} // namespace orvane::fakes
