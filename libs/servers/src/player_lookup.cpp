/*
 * Turns a typed player name into the UUID and name that the player lists store, by asking a
 * profile service over HTTP. resolve_player checks the name, fetches and decodes the answer, then
 * puts the answered fields through the rules of player_lists.cpp. An unknown name comes back as a
 * refusal, other failures as a CoreError.
 */
#include <orvane/core/json_codec.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/net/url.hpp>
#include <orvane/servers/player_lists.hpp>
#include <orvane/servers/player_lookup.hpp>

#include <fmt/format.h>

namespace orvane::servers {

namespace {

struct Profile {
    std::string id;
    std::string name;
};

// Spells out the variant once, so each error return in resolve_player can pass a plain CoreError.
tl::unexpected<std::variant<core::CoreError, minecraft::Refusal>> failure(core::CoreError error)
{
    return tl::unexpected<std::variant<core::CoreError, minecraft::Refusal>>(std::move(error));
}

} // namespace

} // namespace orvane::servers

namespace orvane::json {

// Must stand in orvane::json and ahead of resolve_player, because a specialisation has to be
// declared before from_json<Profile> first uses it.
template <>
struct Codec<servers::Profile> : RecordCodec<servers::Profile> {
    static constexpr std::string_view name = "Profile";
    static constexpr auto fields = std::tuple {
        required("id", &servers::Profile::id),
        required("name", &servers::Profile::name),
    };
};

} // namespace orvane::json

namespace orvane::servers {

minecraft::Outcome<ResolvedPlayer> resolve_player(net::HttpClient const& client, std::string_view lookup_root,
                                                  std::string_view name, std::stop_token stop)
{
    // Checked before the request, so a malformed name costs no network call.
    if (auto checked = validate_player_name(name); !checked)
        return failure(std::move(checked).error());
    auto const trimmed = core::trim_unicode_whitespace(name);
    auto const url = fmt::format("{}/users/profiles/minecraft/{}", lookup_root, net::encode_path_segment(trimmed));
    auto body = net::get_bytes(client, url, std::move(stop));
    if (!body) {
        // A 404 means no such account, an ordinary answer for the user; other statuses and
        // transport failures remain errors.
        if (body.error().kind() == core::ErrorKind::HttpStatus && body.error().status() == 404)
            return minecraft::refuse({ "player_not_found", fmt::format("no Mojang account is named {}", name) });
        return failure(std::move(body).error());
    }
    auto const profile = json::from_json<Profile>(*body);
    if (!profile)
        return failure(core::CoreError::not_found("no Mojang profile in the response"));
    // The answered name is the one returned, and write_list would refuse it later if it broke
    // these rules.
    if (auto checked = validate_player_name(profile->name); !checked)
        return failure(std::move(checked).error());
    auto uuid = parse_uuid(profile->id);
    if (!uuid)
        return failure(std::move(uuid).error());
    return ResolvedPlayer { std::move(*uuid), profile->name };
}

} // namespace orvane::servers
