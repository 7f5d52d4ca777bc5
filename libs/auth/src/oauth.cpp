/*
 * Holds what the sign-in steps share when they talk to the identity service: the endpoint
 * addresses, the reading of its error bodies, and the token refresh. An error body is read in two
 * ways, as a code that the program branches on and as a text for the user. refresh_microsoft_token
 * uses both, and the device code polling relies on the same helpers.
 */
#include <orvane/auth/oauth.hpp>

#include "service_answer.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <array>

namespace orvane::auth {

namespace {

constexpr std::size_t detail_characters = 200;

} // namespace

// The path starts with a slash, so endpoints.identity must not end in one.
std::string device_code_url(net::ServiceEndpoints const& endpoints)
{
    return endpoints.identity + "/consumers/oauth2/v2.0/devicecode";
}

std::string token_url(net::ServiceEndpoints const& endpoints)
{
    return endpoints.identity + "/consumers/oauth2/v2.0/token";
}

// An empty result means the body is not a JSON object with a string "error"; Other means there is
// such a string but it is not in the table. The comparison is exact, so "Slow_Down" would be
// Other.
std::optional<OAuthError> oauth_error_code(std::string_view body)
{
    auto const parsed = json::parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    auto const* error = parsed->find("error");
    if (error == nullptr || !error->is_string())
        return std::nullopt;
    struct Known {
        std::string_view text;
        OAuthError code;
    };
    static constexpr std::array known {
        Known { "authorization_pending", OAuthError::AuthorizationPending },
        Known { "slow_down", OAuthError::SlowDown },
        Known { "expired_token", OAuthError::ExpiredToken },
        Known { "bad_verification_code", OAuthError::BadVerificationCode },
        Known { "authorization_declined", OAuthError::AuthorizationDeclined },
        Known { "invalid_grant", OAuthError::InvalidGrant },
    };
    for (auto const& entry : known) {
        if (error->as_string() == entry.text)
            return entry.code;
    }
    return OAuthError::Other;
}

// Builds text for people and has something to say for odd bodies too. An "error" of
// "invalid_grant" with an "error_description" of "expired" gives "invalid_grant: expired"; a JSON
// array gives "unknown_error".
std::string oauth_error_detail(std::string_view body)
{
    auto const parsed = json::parse(body);
    // A body that is not JSON, such as a proxy's HTML page, is quoted, but cut short so that it
    // does not flood the message.
    if (!parsed)
        return core::utf8_first_characters(body, detail_characters);
    if (!parsed->is_object())
        return "unknown_error";
    auto const* error = parsed->find("error");
    std::string detail = error != nullptr && error->is_string() ? error->as_string() : "unknown_error";
    if (auto const* description = parsed->find("error_description"); description != nullptr && description->is_string())
        detail += ": " + description->as_string();
    return detail;
}

Result<MsToken> refresh_microsoft_token(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                        std::string_view refresh_token, std::stop_token stop)
{
    auto answer = ORVANE_TRY(post_form(client, token_url(endpoints),
                                       { { "client_id", oauth_client_id },
                                         { "grant_type", "refresh_token" },
                                         { "refresh_token", refresh_token },
                                         { "scope", oauth_scope } },
                                       stop));
    auto const status = answer.status;
    auto const body = ORVANE_TRY(answer_body(std::move(answer)));
    if (!is_success(status)) {
        // Only this code gets the request to sign in again; other refusals keep the status and
        // detail. An empty optional compares unequal to InvalidGrant, so an unreadable body takes
        // the general path.
        if (oauth_error_code(body) == OAuthError::InvalidGrant)
            return fail(core::CoreError::auth("the saved session is no longer valid; sign in again"));
        return fail(core::CoreError::auth(fmt::format("token refresh failed (HTTP {}): {}",
                                                      net::status_with_reason(status), oauth_error_detail(body))));
    }
    auto token = json::from_json<MsToken>(body);
    if (!token)
        return fail(core::CoreError::auth(fmt::format("unexpected refresh response: {}", token.error().text())));
    return std::move(*token);
}

} // namespace orvane::auth
