// Who a game is started as: a signed-in account or an offline player, whose UUID is derived from the name so a
// player keeps the same world data from launch to launch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// The access token an offline player passes; it is no secret.
inline constexpr std::string_view offline_access_token = "0";

struct LaunchIdentity {
    std::string name;
    std::string uuid; // Hyphenated lowercase.
    std::string access_token;
    std::string user_type; // "msa" signed in, "legacy" offline.
    std::optional<std::string> xuid;
    friend bool operator==(LaunchIdentity const&, LaunchIdentity const&) = default;
};

// The name-based (version 3) UUID of the MD5 of "OfflinePlayer:" and `name` as given (no trimming, no case
// change), hyphenated lowercase. The game stores player data under it, so the algorithm is fixed. Pure.
[[nodiscard]] std::string offline_uuid(std::string_view name);

// `name`, its offline_uuid, token "0", user type "legacy", no xuid. Pure.
[[nodiscard]] LaunchIdentity offline_session(std::string_view name);

} // namespace orvane::minecraft
