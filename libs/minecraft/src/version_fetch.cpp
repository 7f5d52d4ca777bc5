/*
 * Downloads version documents, loader profiles and the SHA-1 files published beside downloads. A
 * document's id must be a single path component and equal to the one asked for before the document
 * is returned. Each function makes one request, hands the stop token on to it, and returns
 * failures to the caller without trying again.
 */
#include <orvane/minecraft/version_fetch.hpp>

#include "ascii_case.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/minecraft/version_paths.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

namespace orvane::minecraft {

namespace {

constexpr std::size_t sha1_hex_length = 40;

// The length is tested as well, since a shorter or longer run of hex digits is no SHA-1.
bool is_sha1_text(std::string_view text)
{
    return text.size() == sha1_hex_length && core::is_hex_text(text);
}

// The id becomes the folder the files go to: a document for another version would fill that version's folder.
Status check_document_id(VersionJson const& document, std::string_view expected)
{
    // Comes before the comparison, so an id that could not name a folder is refused as such, even
    // if it equals the expected one.
    ORVANE_TRY(check_single_component(document.id));
    if (document.id != expected)
        return fail(core::CoreError::invalid_input(
            fmt::format("the document for version {} is for version {}", expected, document.id)));
    return {};
}

} // namespace

Result<VersionJson> fetch_version_document(net::HttpClient const& http, VersionSummary const& summary,
                                           std::stop_token stop)
{
    auto const bytes = ORVANE_TRY(net::get_bytes(http, summary.url, std::move(stop)));
    // Compared over the raw bytes before parsing, so a damaged download is reported as an
    // integrity error, not as bad JSON. A summary without a digest skips this step.
    if (summary.sha1) {
        auto const actual = core::sha1_hex(bytes);
        // Only the published digest is lowered, so this relies on sha1_hex giving lower-case
        // digits.
        if (lower_ascii(*summary.sha1) != actual)
            return fail(core::CoreError::integrity(summary.url, core::DigestKind::Sha1, *summary.sha1, actual));
    }
    auto document = parse_version_json(bytes);
    if (!document)
        return fail(core::CoreError::invalid_input(
            fmt::format("version {} has an unreadable document: {}", summary.id, document.error().text())));
    ORVANE_TRY(check_document_id(*document, summary.id));
    return std::move(*document);
}

Result<VersionJson> fetch_loader_profile(LoaderSources const& sources, Loader loader, std::string_view mc_version,
                                         std::string_view loader_version, std::stop_token stop)
{
    // Refused before any request; only these two loaders have a profile address here.
    if (loader != Loader::Fabric && loader != Loader::Quilt)
        return fail(core::CoreError::invalid_input(
            fmt::format("{} has no loader profile", loader_display_name(loader))));
    ORVANE_TRY(check_version_text(mc_version, "Minecraft version"));
    ORVANE_TRY(check_version_text(loader_version, "loader version"));
    auto const& root = loader == Loader::Fabric ? sources.endpoints.fabric_meta : sources.endpoints.quilt_meta;
    // The address has the game version before the loader version, the reverse of the id checked
    // below. Encoding keeps each of them within its own segment.
    auto const url = fmt::format("{}/versions/loader/{}/{}/profile/json", root, net::encode_path_segment(mc_version),
                                 net::encode_path_segment(loader_version));
    auto profile = ORVANE_TRY(net::get_json<VersionJson>(sources.http, url, std::move(stop)));
    // The expected id is built from the requested versions, so a valid profile for another loader
    // build is refused.
    ORVANE_TRY(check_document_id(profile, loader_version_id(loader, mc_version, loader_version)));
    return profile;
}

Result<std::optional<std::string>> fetch_sidecar_sha1(net::HttpClient const& http, std::string_view url,
                                                      std::stop_token stop)
{
    auto const sidecar = fmt::format("{}.sha1", url);
    auto body = net::get_bytes(http, sidecar, std::move(stop));
    if (!body) {
        // A 404 means that no digest is published and gives an empty result. Other failures are
        // returned, so that an outage is not mistaken for a missing digest.
        if (body.error().kind() == core::ErrorKind::HttpStatus && body.error().status() == 404)
            return std::optional<std::string> {};
        return fail(std::move(body).error());
    }
    // "digest" or "digest  file-name": the first word is the digest.
    std::string_view text = *body;
    auto const start = text.find_first_not_of(" \t\r\n");
    // A body that is empty or all whitespace becomes an empty view, since substr with npos would
    // throw; the length check below then refuses it.
    text = start == std::string_view::npos ? std::string_view {} : text.substr(start);
    // Without trailing whitespace find_first_of gives npos, and the whole text is kept.
    text = text.substr(0, text.find_first_of(" \t\r\n"));
    if (!is_sha1_text(text))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a SHA-1 digest", sidecar)));
    return std::optional<std::string>(lower_ascii(text));
}

} // namespace orvane::minecraft
