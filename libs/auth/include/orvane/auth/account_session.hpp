// The signed-in game session the launcher holds in memory while it runs: what the token chain yields and what an
// online launch hands to the game. Never written to disk.
#pragma once

#include <optional>
#include <string>

namespace orvane::auth {

struct AccountSession {
    std::string access_token; // The game services' access token.
    std::string uuid; // The player's profile id.
    std::string name; // The player name.
    std::string expires_at; // RFC 3339.
    std::optional<std::string> xuid; // The Xbox user id, when the chain reported one.
    friend bool operator==(AccountSession const&, AccountSession const&) = default;
};

} // namespace orvane::auth
