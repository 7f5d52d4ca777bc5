/*
 * Builds the addresses for the catalogue's search, version list and single version requests and
 * reads the JSON answers into typed results. The two fetches that take an id run
 * check_catalogue_id first, so a malformed id is refused before a request is made; the URL
 * builders refuse nothing and rely on encoding alone. Search filters travel as JSON text inside a
 * percent-encoded query parameter. No state is kept: client, base address and stop token come from
 * the caller on each call. The host list for file downloads is made separately, by
 * catalogue_download_check.
 */
#include <orvane/mods/catalogue.hpp>

#include <orvane/core/error.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace orvane::mods {

namespace {

using core::CoreError;

// Upper bound for the `limit` of a search, applied in build_search_url.
constexpr std::uint32_t max_page_size = 100;
// Where the catalogue keeps its files; the API host is allowed besides it.
constexpr std::string_view catalogue_file_host = "cdn.modrinth.com";

// `[` + the groups + `]`, each group a JSON array of one string. The value goes through the JSON writer's quoting,
// so a '"' or '\' in a loader text cannot end its string early; ordinary values come out unchanged.
std::string facet_array(std::vector<std::string> const& groups)
{
    // The groups project_type:mod and versions:1.20.1 give
    // [["project_type:mod"],["versions:1.20.1"]]. The catalogue joins the outer array with "and"
    // and an inner one with "or", so one string per group makes every filter count.
    std::string out = "[";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        json::append_quoted(out, groups[i]);
        out += ']';
    }
    out += ']';
    return out;
}

// The version list takes its filters as a flat JSON array, one level less than the facets: fabric
// becomes ["fabric"].
std::string one_string_array(std::string_view value)
{
    std::string out = "[";
    json::append_quoted(out, value);
    out += ']';
    return out;
}

} // namespace

// `what` only goes into the message. The bytes are compared with ASCII ranges rather than through
// isalnum, so the outcome does not depend on the locale and a UTF-8 letter is refused. '/', '.',
// '%' and '?' are refused too, so an id that passes stays one path segment.
Status check_catalogue_id(std::string_view id, std::string_view what)
{
    if (id.empty())
        return fail(CoreError::invalid_input(fmt::format("the catalogue {} id is empty", what)));
    bool const plain = id.size() <= max_catalogue_id_bytes && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!plain)
        return fail(CoreError::invalid_input(fmt::format(
            "the catalogue {} id must be 1 to {} ASCII letters, digits, '-' or '_'", what, max_catalogue_id_bytes)));
    return {};
}

std::string_view project_type_text(ProjectType type)
{
    switch (type) {
    case ProjectType::Mod:
        return "mod";
    case ProjectType::Modpack:
        return "modpack";
    case ProjectType::ResourcePack:
        return "resourcepack";
    case ProjectType::Shader:
        return "shader";
    case ProjectType::Datapack:
        return "datapack";
    }
    // Reached only by a value without a case above; it then reads as a mod.
    return "mod";
}

// Leaves just the unreserved characters of RFC 3986 as they are, so '&', '=' or '#' in a value
// cannot end or split a query parameter. It works byte by byte: a space becomes %20 and a two-byte
// UTF-8 letter becomes two escapes.
std::string percent_encode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char const c : text) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would be negative and so
        // would the index into `hex`.
        auto const byte = static_cast<unsigned char>(c);
        bool const plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

// Each filter that is set becomes a facet group of its own. api_base is put in as it stands, so it
// has to come without a slash at its end.
std::string build_search_url(std::string_view api_base, SearchRequest const& request)
{
    std::vector<std::string> groups;
    if (request.project_type)
        groups.push_back(fmt::format("project_type:{}", project_type_text(*request.project_type)));
    if (request.loader)
        groups.push_back(fmt::format("categories:{}", *request.loader));
    if (request.game_version)
        groups.push_back(fmt::format("versions:{}", *request.game_version));

    auto url = fmt::format("{}/search?query={}", api_base, percent_encode(request.query));
    // JSON first, percent-encoding second: the brackets and quotes have to arrive as part of the
    // value. Without filters the parameter is left out rather than sent as an empty array.
    if (!groups.empty())
        url += fmt::format("&facets={}", percent_encode(facet_array(groups)));
    // A limit of 0 becomes 1 and 500 becomes 100; the offset is passed on as given.
    url += fmt::format("&limit={}&offset={}", std::clamp<std::uint32_t>(request.limit, 1, max_page_size),
                       request.offset);
    if (request.index)
        url += fmt::format("&index={}", percent_encode(*request.index));
    return url;
}

std::string build_versions_url(std::string_view api_base, std::string_view project_id,
                               std::optional<std::string_view> loader, std::optional<std::string_view> game_version)
{
    // The id is one path segment: real ids (letters, digits, slugs) come out unchanged, anything else cannot
    // reach another resource.
    auto url = fmt::format("{}/project/{}/version", api_base, net::encode_path_segment(project_id));
    // Collected first and joined afterwards, so '?' appears only with a parameter and '&' only
    // between two. The loader "fabric" alone gives ?loaders=%5B%22fabric%22%5D.
    std::vector<std::string> parameters;
    if (loader)
        parameters.push_back(fmt::format("loaders={}", percent_encode(one_string_array(*loader))));
    if (game_version)
        parameters.push_back(fmt::format("game_versions={}", percent_encode(one_string_array(*game_version))));
    if (!parameters.empty())
        url += fmt::format("?{}", fmt::join(parameters, "&"));
    return url;
}

std::string build_version_url(std::string_view api_base, std::string_view version_id)
{
    return fmt::format("{}/version/{}", api_base, net::encode_path_segment(version_id));
}

Result<SearchResults> search_catalogue(net::HttpClient const& client, std::string_view api_base,
                                       SearchRequest const& request, std::stop_token stop)
{
    return net::get_json<SearchResults>(client, build_search_url(api_base, request), std::move(stop));
}

Result<std::vector<ModVersion>> fetch_project_versions(net::HttpClient const& client, std::string_view api_base,
                                                       std::string_view project_id,
                                                       std::optional<std::string_view> loader,
                                                       std::optional<std::string_view> game_version,
                                                       std::stop_token stop)
{
    ORVANE_TRY(check_catalogue_id(project_id, "project"));
    return net::get_json<std::vector<ModVersion>>(
        client, build_versions_url(api_base, project_id, loader, game_version), std::move(stop));
}

Result<ModVersion> fetch_version(net::HttpClient const& client, std::string_view api_base,
                                 std::string_view version_id, std::stop_token stop)
{
    ORVANE_TRY(check_catalogue_id(version_id, "version"));
    return net::get_json<ModVersion>(client, build_version_url(api_base, version_id), std::move(stop));
}

// The host of api_base is added to the file host, so a different base also admits files from its
// own host. If the base does not parse, the list simply stays shorter; that is not reported.
net::SourceCheck catalogue_download_check(std::string_view api_base)
{
    std::vector<std::string> hosts { std::string(catalogue_file_host) };
    if (auto const api = net::parse_url(api_base))
        hosts.push_back(api->host);
    return net::allow_https_hosts(std::move(hosts));
}

} // namespace orvane::mods
