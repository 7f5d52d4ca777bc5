// From a Microsoft access token to the game session: Xbox Live user authentication, XSTS authorisation for the
// game services, the game services' login and the player's profile, one request after the other. Keeps no state.
#pragma once

#include <orvane/auth/account_session.hpp>
#include <orvane/core/json.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane::auth {

// How long a session from the chain is used, whatever lifetimes the services gave their tokens.
inline constexpr std::chrono::seconds session_lifetime { 86400 };

// The four requests, each sent once; the session expires session_lifetime after the chain finished. Auth
// failures with the texts of each step (an unreachable service, a refusal, a body that is no JSON, a missing
// token or user hash, an XSTS refusal code, no game profile). Blocks on the network; any thread.
[[nodiscard]] Result<AccountSession> sign_in_with_xbox(net::HttpClient const& client,
                                                       net::ServiceEndpoints const& endpoints,
                                                       std::string_view microsoft_access_token,
                                                       std::stop_token stop = {});

// POSTs `body` as compact JSON. Auth "{service} is unreachable: {}", the client's text when the body breaks off,
// "{service} refused the request (HTTP {}): {first 300 characters}", "{service} returned an unexpected body: {}".
[[nodiscard]] Result<json::Value> post_service_json(net::HttpClient const& client, std::string const& url,
                                                    std::string_view service, json::Value const& body,
                                                    std::stop_token stop = {});

// GETs with "Authorization: Bearer {token}". Auth "Minecraft services are unreachable: {}", the no-profile
// sentence for 404, "Minecraft services refused the request (HTTP {})", "unexpected Minecraft services body: {}".
[[nodiscard]] Result<json::Value> get_game_services_json(net::HttpClient const& client, std::string const& url,
                                                         std::string_view bearer_token, std::stop_token stop = {});

// The text of `claim` in the first element of DisplayClaims.xui, when the answer has one there. Pure.
[[nodiscard]] std::optional<std::string> xbox_display_claim(json::Value const& answer, std::string_view claim);

// The player's words for an XSTS refusal code. Pure.
[[nodiscard]] std::string xsts_error_message(std::uint64_t code);

} // namespace orvane::auth
