// Signing in with a device code: the launcher asks for a code, the player enters it on any device, and the
// launcher polls the token endpoint until the player approved, declined or the code ran out.
#pragma once

#include <orvane/auth/oauth.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane::auth {

// The service's keys are a named form inside the library, leaving the record's json::Codec to a program that
// shows it under its own keys.
struct DeviceCodeResponse {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::uint64_t expires_in = 0;
    std::uint64_t interval = 0;
    std::string message;
};

// However long a code is valid, the launcher waits at most this long for the player.
inline constexpr std::chrono::seconds longest_approval_wait { 1800 };
// The pause a `slow_down` answer adds before the next poll.
inline constexpr std::chrono::seconds slow_down_wait { 5 };

// The polling loop's clock and its pauses; tests pass a clock that the pauses advance.
struct PollClock {
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    // Waits `duration`; false when `stop` came first.
    std::function<bool(std::chrono::milliseconds, std::stop_token)> sleep = core_sleep;

    static bool core_sleep(std::chrono::milliseconds duration, std::stop_token stop);
};

// Asks for a device code. Auth failures: "could not reach Microsoft: {}", the client's text when the body breaks
// off, "Microsoft refused the device code request (HTTP {}): {}", "unexpected device code response: {}".
// Blocks on the network; any thread.
[[nodiscard]] Result<DeviceCodeResponse> request_device_code(net::HttpClient const& client,
                                                             net::ServiceEndpoints const& endpoints,
                                                             std::stop_token stop = {});

// Polls every `interval` seconds (1 when 0) until the player approved, for at most the smaller of `validity` and
// longest_approval_wait; the first request goes out one interval after the call. Auth failures: "the sign-in code
// expired before it was used; start again", "the sign-in code expired; start the sign-in again", "the sign-in was
// declined", "Microsoft rejected the sign-in (HTTP {}): {}", "could not reach Microsoft: {}", "unexpected token
// response: {}". Cancelled on `stop`. Blocks for as long as it polls; any thread.
[[nodiscard]] Result<MsToken> poll_device_token(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                                std::string_view device_code, std::uint64_t interval,
                                                std::uint64_t validity, PollClock const& clock = {},
                                                std::stop_token stop = {});

} // namespace orvane::auth
