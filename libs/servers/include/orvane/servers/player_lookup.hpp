// Turning a player name into the UUID and spelling the game vendor knows it by, which a stopped server's list
// files need: the server itself would ask the same service when it runs.
#pragma once

#include <orvane/minecraft/refusal.hpp>
#include <orvane/net/http_client.hpp>

#include <stop_token>
#include <string>
#include <string_view>

namespace orvane::servers {

struct ResolvedPlayer {
    std::string uuid; // Hyphenated.
    std::string name; // As the vendor spells it.
    friend bool operator==(ResolvedPlayer const&, ResolvedPlayer const&) = default;
};

// Asks `{lookup_root}/users/profiles/minecraft/{trimmed name}`. Refuses "player_not_found" "no Mojang account is
// named {name}" on a 404; fails with validate_player_name's refusal (before asking), get_bytes' errors, NotFound "no
// Mojang profile in the response" for an answer that is no profile, and the name or UUID rule's refusal of what the
// answer holds. Blocks on the network.
[[nodiscard]] minecraft::Outcome<ResolvedPlayer> resolve_player(net::HttpClient const& client,
                                                                std::string_view lookup_root, std::string_view name,
                                                                std::stop_token stop = {});

} // namespace orvane::servers
