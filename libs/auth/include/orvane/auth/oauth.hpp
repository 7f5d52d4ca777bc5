// The launcher's client at the Microsoft identity platform: its constants, the token answer, the reading of the
// token endpoint's error answers, and the refresh grant that renews a saved sign-in.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane::auth {

// The launcher's public client identifier; the game receives the same value as ${clientid}.
inline constexpr std::string_view oauth_client_id = "4f7a2c91d06b3e58";
// The second scope makes the token endpoint hand out a refresh token.
inline constexpr std::string_view oauth_scope = "XboxLive.signin offline_access";

// `{identity}/consumers/oauth2/v2.0/devicecode` and `.../token`.
[[nodiscard]] std::string device_code_url(net::ServiceEndpoints const& endpoints);
[[nodiscard]] std::string token_url(net::ServiceEndpoints const& endpoints);

// The token endpoint's answer, to the device-code grant and to the refresh grant.
struct MsToken {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::uint64_t expires_in = 0; // Read, never used: the game session's lifetime is fixed by the token chain.
};

enum class OAuthError : std::uint8_t {
    AuthorizationPending,
    SlowDown,
    ExpiredToken,
    BadVerificationCode,
    AuthorizationDeclined,
    InvalidGrant,
    Other,
};

// The `error` member of an error answer classified; nothing when the body is no JSON object or has no textual
// `error`. Pure.
[[nodiscard]] std::optional<OAuthError> oauth_error_code(std::string_view body);

// What an error answer says, for messages: a non-JSON body's first 200 characters; "unknown_error" for JSON
// that is no object; else `error` (or "unknown_error") and ": " with `error_description` when that is text. Pure.
[[nodiscard]] std::string oauth_error_detail(std::string_view body);

// Renews a saved sign-in with the refresh grant, sent once. Auth failures: "could not reach Microsoft: {}",
// the client's text when the body breaks off, "the saved session is no longer valid; sign in again" for
// `invalid_grant`, "token refresh failed (HTTP {}): {}" for other refusals, "unexpected refresh response: {}".
// Cancelled on `stop`. Blocks on the network; any thread.
[[nodiscard]] Result<MsToken> refresh_microsoft_token(net::HttpClient const& client,
                                                      net::ServiceEndpoints const& endpoints,
                                                      std::string_view refresh_token, std::stop_token stop = {});

} // namespace orvane::auth

template <>
struct orvane::json::Codec<orvane::auth::MsToken> : orvane::json::RecordCodec<orvane::auth::MsToken> {
    using Token = orvane::auth::MsToken;
    static constexpr std::string_view name = "MsToken";
    static constexpr auto fields = std::tuple {
        json::required("access_token", &Token::access_token),
        json::optional("refresh_token", &Token::refresh_token),
        json::defaulted("expires_in", &Token::expires_in),
    };
};
