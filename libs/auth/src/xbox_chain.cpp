/*
 * Trades a Microsoft access token for a game session in four requests made strictly in order. The
 * user token and user hash come first, then the authorization token, then the game services'
 * access token, and last the profile that supplies id and name. Each request needs something from
 * an earlier answer, and the first failure ends the chain. post_service_json and
 * get_game_services_json do the transport and give back parsed JSON; small helpers pick out
 * members and treat a missing or wrongly typed one as absent.
 */
#include <orvane/auth/xbox_chain.hpp>

#include "service_answer.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <array>
#include <vector>

namespace orvane::auth::detail {

// Read from the profile answer only to refuse one without an id or name; skins and capes are dropped.
struct AccountProfile {
    std::string id;
    std::string name;
    std::vector<json::Value> skins;
    std::vector<json::Value> capes;
};

} // namespace orvane::auth::detail

// Must stand before the first use of from_value with AccountProfile, since a specialization has to
// be declared before it is needed.
template <>
struct orvane::json::Codec<orvane::auth::detail::AccountProfile> : orvane::json::RecordCodec<orvane::auth::detail::AccountProfile> {
    using Profile = orvane::auth::detail::AccountProfile;
    static constexpr std::string_view name = "AccountProfile";
    static constexpr auto fields = std::tuple {
        json::required("id", &Profile::id),
        json::required("name", &Profile::name),
        json::defaulted("skins", &Profile::skins),
        json::defaulted("capes", &Profile::capes),
    };
};

namespace orvane::auth {

namespace {

using core::CoreError;

// The services' published values: the user-authentication service's own host name and the two relying parties.
constexpr std::string_view xbox_site_name = "user.auth.xboxlive.com";
constexpr std::string_view xbox_relying_party = "http://auth.xboxlive.com";
constexpr std::string_view game_services_relying_party = "rp://api.minecraftservices.com/";

// Limits how much of a refusing service's body ends up in the error message.
constexpr std::size_t refusal_body_characters = 300;
// The code that belongs to entry 0 of the table in xsts_error_message; moving it shifts the
// meaning of the whole table.
constexpr std::uint64_t first_xsts_code = 0x8015DC03;

constexpr std::string_view no_game_profile
    = "This Microsoft account has no Minecraft profile yet. Create one on the Minecraft website first, then try "
      "again.";


// Members in ascending byte order of their keys: the order the services' examples use and our bodies keep.
json::Value object(std::vector<std::pair<std::string, json::Value>> members)
{
    std::vector<json::Member> out;
    out.reserve(members.size());
    for (auto& [key, value] : members)
        out.push_back(json::Member { std::move(key), {}, std::move(value) });
    return json::Value::object(std::move(out));
}

json::Value text(std::string_view value)
{
    return json::Value::string(std::string(value));
}

// Does not tell a missing member from one of another type; callers turn both into their own
// message or do without the value.
std::optional<std::string> string_member(json::Value const& answer, std::string_view key)
{
    if (!answer.is_object())
        return std::nullopt;
    auto const* member = answer.find(key);
    if (member == nullptr || !member->is_string())
        return std::nullopt;
    return member->as_string();
}

// Negative and fractional numbers are not taken as codes, and neither is a number written as a
// string.
std::optional<std::uint64_t> refusal_code(json::Value const& answer)
{
    if (!answer.is_object())
        return std::nullopt;
    auto const* code = answer.find("XErr");
    if (code == nullptr || !code->is_number() || code->number_kind() != json::NumberKind::Unsigned)
        return std::nullopt;
    return code->as_unsigned();
}

} // namespace

// Looks the code up by its distance from first_xsts_code. 0x8015DC09 is entry 6, the missing Xbox
// profile; 0x8015DC0B is entry 8, the country; 0x8015DC0E is entry 11, the child account. Codes
// beyond the table get the unknown text.
std::string xsts_error_message(std::uint64_t code)
{
    static constexpr std::string_view no_xbox_profile
        = "This Microsoft account has no Xbox profile yet. Sign in once at xbox.com to create one, then try again.";
    static constexpr std::string_view no_country = "Xbox Live is not available in the country registered to this "
                                                   "Microsoft account.";
    static constexpr std::string_view adult_check = "Xbox Live requires adult verification for this account in its "
                                                    "region.";
    static constexpr std::string_view child = "This is a child account. Add it to a Microsoft family group, then try "
                                              "again.";
    static constexpr std::string_view unknown = "Xbox Live refused the sign-in with an unknown error code.";
    // Entries stand by position, so codes without a text of their own need their placeholder;
    // leaving one out would give the later codes the wrong message.
    static constexpr std::array<std::string_view, 12> table { no_xbox_profile, unknown, unknown,   unknown,
                                                              unknown,         unknown, no_xbox_profile, unknown,
                                                              no_country,      adult_check, adult_check, child };
    auto const index = code - first_xsts_code; // Wraps for codes below the first: those are unknown too.
    return std::string(index < table.size() ? table[index] : unknown);
}

// Reads a claim of the first user listed: from {"DisplayClaims":{"xui":[{"uhs":"123"}]}} the claim
// "uhs" gives "123".
std::optional<std::string> xbox_display_claim(json::Value const& answer, std::string_view claim)
{
    if (!answer.is_object())
        return std::nullopt;
    auto const* claims = answer.find("DisplayClaims");
    if (claims == nullptr || !claims->is_object())
        return std::nullopt;
    auto const* users = claims->find("xui");
    // The emptiness check must come before front(), which is undefined on an empty list.
    if (users == nullptr || !users->is_array() || users->items().empty())
        return std::nullopt;
    return string_member(users->items().front(), claim);
}

// The service name appears only in error texts, so that the user can see which step of the chain
// failed.
Result<json::Value> post_service_json(net::HttpClient const& client, std::string const& url, std::string_view service,
                                      json::Value const& body, std::stop_token stop)
{
    auto answer = net::send_request(
        client, { url, json::write(body), { "Content-Type: application/json", "Accept: application/json" } }, stop);
    if (!answer)
        return fail(unreachable(fmt::format("{} is unreachable", service), std::move(answer).error()));
    // Copied out before the answer is moved into answer_body.
    auto const status = answer->status;
    auto const text = ORVANE_TRY(answer_body(std::move(*answer)));
    if (!is_success(status))
        return fail(CoreError::auth(fmt::format("{} refused the request (HTTP {}): {}", service,
                                                net::status_with_reason(status),
                                                core::utf8_first_characters(text, refusal_body_characters))));
    auto parsed = json::parse(text);
    if (!parsed)
        return fail(CoreError::auth(fmt::format("{} returned an unexpected body: {}", service, parsed.error().text())));
    return std::move(*parsed);
}

// Unlike post_service_json it sends no body, and its refusal message leaves out the answer's text.
Result<json::Value> get_game_services_json(net::HttpClient const& client, std::string const& url,
                                           std::string_view bearer_token, std::stop_token stop)
{
    auto answer = net::send_request(
        client, { url, std::nullopt, { fmt::format("Authorization: Bearer {}", bearer_token), "Accept: application/json" } },
        stop);
    if (!answer)
        return fail(unreachable("Minecraft services are unreachable", std::move(answer).error()));
    auto const status = answer->status;
    auto const text = ORVANE_TRY(answer_body(std::move(*answer)));
    // Tested ahead of the general status check, which would otherwise swallow it: for the profile
    // request a 404 means the account has no game profile, and the user can do something about
    // that.
    if (status == 404)
        return fail(CoreError::auth(std::string(no_game_profile)));
    if (!is_success(status))
        return fail(CoreError::auth(
            fmt::format("Minecraft services refused the request (HTTP {})", net::status_with_reason(status))));
    auto parsed = json::parse(text);
    if (!parsed)
        return fail(CoreError::auth(fmt::format("unexpected Minecraft services body: {}", parsed.error().text())));
    return std::move(*parsed);
}

// The stop token is handed to every request, so a cancellation can end the chain at any step; no
// session is returned unless all four succeed.
Result<AccountSession> sign_in_with_xbox(net::HttpClient const& client, net::ServiceEndpoints const& endpoints,
                                         std::string_view microsoft_access_token, std::stop_token stop)
{
    // The Microsoft token travels as the ticket with "d=" in front: a token "abc" is sent as
    // "d=abc".
    auto const user = ORVANE_TRY(post_service_json(
        client, endpoints.xbox_user + "/user/authenticate", "Xbox Live",
        object({ { "Properties", object({ { "AuthMethod", text("RPS") },
                                          { "RpsTicket", text(fmt::format("d={}", microsoft_access_token)) },
                                          { "SiteName", text(xbox_site_name) } }) },
                 { "RelyingParty", text(xbox_relying_party) },
                 { "TokenType", text("JWT") } }),
        stop));
    auto const user_token = string_member(user, "Token");
    if (!user_token)
        return fail(CoreError::auth("Xbox Live returned no token"));
    // Not needed for the next request but for the login after it, where it is paired with the
    // authorization token. Checking it here avoids a request that could lead nowhere.
    auto const user_hash = xbox_display_claim(user, "uhs");
    if (!user_hash)
        return fail(CoreError::auth("Xbox Live returned no user hash"));

    // Exchanges the user token for one meant for the game services, which is why the relying party
    // differs from the first request.
    auto const xsts = ORVANE_TRY(post_service_json(
        client, endpoints.xbox_xsts + "/xsts/authorize", "Xbox Live authorization",
        object({ { "Properties", object({ { "SandboxId", text("RETAIL") },
                                          { "UserTokens", json::Value::array({ text(*user_token) }) } }) },
                 { "RelyingParty", text(game_services_relying_party) },
                 { "TokenType", text("JWT") } }),
        stop));
    if (auto const code = refusal_code(xsts))
        return fail(CoreError::auth(xsts_error_message(*code)));
    auto const xsts_token = string_member(xsts, "Token");
    if (!xsts_token)
        return fail(CoreError::auth("Xbox authorization returned no token"));
    // Optional, unlike the user hash: without the claim the session is still built and its last
    // field stays empty.
    auto xuid = xbox_display_claim(xsts, "xid");

    // Hash and token are joined in one string: hash "123" and token "abc" give "XBL3.0 x=123;abc".
    auto const login = ORVANE_TRY(post_service_json(
        client, endpoints.game_services + "/authentication/login_with_xbox", "Minecraft services",
        object({ { "identityToken", text(fmt::format("XBL3.0 x={};{}", *user_hash, *xsts_token)) } }), stop));
    auto access_token = string_member(login, "access_token");
    if (!access_token)
        return fail(CoreError::auth("Minecraft services returned no access token"));

    auto const answer = ORVANE_TRY(
        get_game_services_json(client, endpoints.game_services + "/minecraft/profile", *access_token, stop));
    // Decoding fails when the id or name is missing, so a session does not go out without them.
    auto profile = json::from_value<detail::AccountProfile>(answer);
    if (!profile)
        return fail(CoreError::auth(fmt::format("the Minecraft profile response was unexpected: {}",
                                                profile.error().text())));
    // Counted from the end of the chain, after the profile answer has arrived.
    auto const expires = std::chrono::system_clock::now() + session_lifetime;
    // The access token is moved only now because the profile request above still needed it.
    return AccountSession { std::move(*access_token), std::move(profile->id), std::move(profile->name),
                            core::format_rfc3339_offset(expires), std::move(xuid) };
}

} // namespace orvane::auth

