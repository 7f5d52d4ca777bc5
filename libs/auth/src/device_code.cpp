/*
 * Runs the device code sign-in: request_device_code asks the identity service for a device code
 * and a user code, and poll_device_token then asks the token endpoint again and again until a
 * token arrives, the sign-in fails, time runs out or the caller stops it. poll_once makes a single
 * attempt and sorts the answer into a token, a reason to keep waiting or a final error. The loop
 * takes its time and its waits from the PollClock it is given.
 */
#include <orvane/auth/device_code.hpp>

#include "service_answer.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/runtime.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::auth {

namespace {

using core::CoreError;

constexpr std::string_view device_code_grant = "urn:ietf:params:oauth:grant-type:device_code";

// The service's keys for a device code.
struct DeviceCodeAnswer : json::RecordCodec<DeviceCodeResponse, DeviceCodeAnswer> {
    static constexpr std::string_view name = "DeviceCodeResponse";
    static constexpr auto fields = std::tuple {
        json::required("device_code", &DeviceCodeResponse::device_code),
        json::required("user_code", &DeviceCodeResponse::user_code),
        json::required("verification_uri", &DeviceCodeResponse::verification_uri),
        json::required("expires_in", &DeviceCodeResponse::expires_in),
        json::defaulted("interval", &DeviceCodeResponse::interval),
        json::defaulted("message", &DeviceCodeResponse::message),
    };
};

// What one poll learned: the token, or that the next poll should wait `extra` longer first.
struct PollOutcome {
    // Empty while the user has not finished; that is no error, and the loop goes on.
    std::optional<MsToken> token;
    // Zero except after slow_down.
    std::chrono::seconds extra {};
};

// A failure from here ends the whole sign-in, because the loop passes it straight on. The two
// states worth another poll therefore come back as a PollOutcome without a token.
Result<PollOutcome> poll_once(net::HttpClient const& client, std::string const& url, std::string_view device_code,
                              std::stop_token const& stop)
{
    auto answer = ORVANE_TRY(post_form(client, url,
                                       { { "client_id", oauth_client_id },
                                         { "grant_type", device_code_grant },
                                         { "device_code", device_code } },
                                       stop));
    auto const status = answer.status;
    auto const body = ORVANE_TRY(answer_body(std::move(answer)));
    if (is_success(status)) {
        auto token = json::from_json<MsToken>(body);
        if (!token)
            return fail(CoreError::auth(fmt::format("unexpected token response: {}", token.error().text())));
        return PollOutcome { std::move(*token), {} };
    }
    // A pending sign-in arrives with an error status too, so the error string in the body decides
    // what happens. A body without a usable error string counts as Other.
    switch (oauth_error_code(body).value_or(OAuthError::Other)) {
    case OAuthError::AuthorizationPending:
        return PollOutcome {};
    case OAuthError::SlowDown:
        return PollOutcome { std::nullopt, slow_down_wait };
    case OAuthError::ExpiredToken:
    case OAuthError::BadVerificationCode:
        return fail(CoreError::auth("the sign-in code expired; start the sign-in again"));
    case OAuthError::AuthorizationDeclined:
        return fail(CoreError::auth("the sign-in was declined"));
    // invalid_grant shares the general message with unknown codes, which carries the status and
    // the service's detail.
    case OAuthError::InvalidGrant:
    case OAuthError::Other:
        break;
    }
    return fail(CoreError::auth(fmt::format("Microsoft rejected the sign-in (HTTP {}): {}",
                                            net::status_with_reason(status), oauth_error_detail(body))));
}

} // namespace

// poll_device_token reads a false result as a stop request and returns Cancelled.
bool PollClock::core_sleep(std::chrono::milliseconds duration, std::stop_token stop)
{
    return core::sleep_for(duration, std::move(stop));
}

Result<DeviceCodeResponse> request_device_code(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                               std::stop_token stop)
{
    auto answer = ORVANE_TRY(post_form(client, device_code_url(endpoints),
                                       { { "client_id", oauth_client_id }, { "scope", oauth_scope } }, stop));
    auto const status = answer.status;
    auto const body = ORVANE_TRY(answer_body(std::move(answer)));
    if (!is_success(status))
        return fail(CoreError::auth(fmt::format("Microsoft refused the device code request (HTTP {}): {}",
                                                net::status_with_reason(status), oauth_error_detail(body))));
    auto response = json::from_json<DeviceCodeResponse, DeviceCodeAnswer>(body);
    if (!response)
        return fail(CoreError::auth(fmt::format("unexpected device code response: {}", response.error().text())));
    return std::move(*response);
}

// Waits first and polls afterwards, so no request goes out right after the code was issued. With
// an interval of 5 the polls start about 5, 10 and 15 seconds in, plus the time the requests take.
// An interval of 0 is raised to 1, which keeps the loop from flooding the service.
Result<MsToken> poll_device_token(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                  std::string_view device_code, std::uint64_t interval, std::uint64_t validity,
                                  PollClock const& clock, std::stop_token stop)
{
    using namespace std::chrono;
    // The limit is applied to the plain integers, before they become seconds, so a huge validity
    // cannot overflow the deadline. A validity of 0 puts the deadline at the current time, and the
    // first check below fails before any request.
    auto const allowed = std::min<std::uint64_t>(validity, static_cast<std::uint64_t>(longest_approval_wait.count()));
    auto const deadline = clock.now() + seconds(allowed);
    // A server's interval far beyond the deadline would only postpone the expiry message.
    auto const pause = seconds(std::clamp<std::uint64_t>(interval, 1, static_cast<std::uint64_t>(longest_approval_wait.count())));
    auto const url = token_url(endpoints);
    for (;;) {
        if (clock.now() >= deadline)
            return fail(CoreError::auth("the sign-in code expired before it was used; start again"));
        if (!clock.sleep(duration_cast<milliseconds>(pause), stop))
            return fail(CoreError::cancelled());
        auto outcome = ORVANE_TRY(poll_once(client, url, device_code, stop));
        if (outcome.token)
            return std::move(*outcome.token);
        // Comes on top of the regular pause of the next round: with a pause of 5 and an extra of 5
        // the next poll starts 10 seconds later.
        if (outcome.extra.count() > 0 && !clock.sleep(duration_cast<milliseconds>(outcome.extra), stop))
            return fail(CoreError::cancelled());
    }
}

} // namespace orvane::auth
