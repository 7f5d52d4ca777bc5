/*
 * Fetches the loader builds offered for a Minecraft version and picks one when the caller names
 * none. Fabric and Quilt answer with a JSON list, Forge and NeoForge with Maven metadata; both are
 * brought into one list of views, from which the first stable entry is chosen. Version texts that
 * fail the shared check are dropped before they reach a list. The last functions turn a caller's
 * loader text into a Loader or a refusal.
 */
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/minecraft/loader_versions.hpp>
#include <orvane/net/http_client.hpp>
#include <orvane/net/service_endpoints.hpp>
#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace orvane::minecraft {

namespace {

constexpr std::string_view mc_version_label = "Minecraft version";
constexpr std::string_view loader_version_label = "loader version";

// Only success matters here; the error and its label are discarded.
bool usable_version(std::string_view version)
{
    return check_version_text(version, loader_version_label).has_value();
}

// A bad Minecraft version fails the whole call before any request, while a bad version in the
// response only drops its own entry. The order received is kept, and resolve_loader_version
// depends on it.
Result<std::vector<LoaderVersion>> fetch_loader_list(LoaderSources const& sources, std::string_view root,
                                                     std::string_view mc_version)
{
    ORVANE_TRY(check_version_text(mc_version, mc_version_label));
    // Encoded so that the version stays a single path segment.
    auto const url = fmt::format("{}/versions/loader/{}", root, net::encode_path_segment(mc_version));
    auto entries = ORVANE_TRY(net::get_json<std::vector<FabricLoaderEntry>>(sources.http, url));
    std::vector<LoaderVersion> versions;
    for (auto& entry : entries) {
        if (usable_version(entry.loader.version))
            versions.push_back(std::move(entry.loader));
    }
    return versions;
}

} // namespace

Result<std::vector<LoaderVersion>> fabric_loader_versions(LoaderSources const& sources, std::string_view mc_version)
{
    return fetch_loader_list(sources, sources.endpoints.fabric_meta, mc_version);
}

Result<std::vector<LoaderVersion>> quilt_loader_versions(LoaderSources const& sources, std::string_view mc_version)
{
    auto versions = ORVANE_TRY(fetch_loader_list(sources, sources.endpoints.quilt_meta, mc_version));
    // Replaces each stable flag with one derived from the version text, so the default choice for
    // Quilt rests on is_stable_version and not on the response.
    for (auto& version : versions)
        version.stable = is_stable_version(version.version);
    return versions;
}

// Meant for Forge and NeoForge: any loader other than Forge takes the NeoForge root and matching.
// The metadata may list builds for other Minecraft versions, so the last step narrows them to the
// requested one.
Result<std::vector<std::string>> forge_versions(LoaderSources const& sources, Loader loader,
                                                std::string_view mc_version)
{
    auto const path = ORVANE_TRY(maven_metadata_path(loader, mc_version));
    ORVANE_TRY(check_version_text(mc_version, mc_version_label));
    auto const& root = loader == Loader::Forge ? sources.endpoints.forge_maven : sources.endpoints.neoforge_maven;
    auto const document = ORVANE_TRY(net::get_bytes(sources.http, root + path));
    auto builds = scan_maven_versions(document);
    std::erase_if(builds, [](std::string const& build) { return !usable_version(build); });
    return loader == Loader::Forge ? forge_builds_for(builds, mc_version) : neoforge_builds_for(builds, mc_version);
}

Result<std::vector<LoaderVersionView>> list_loader_versions(LoaderSources const& sources, Loader loader,
                                                            std::string_view mc_version)
{
    std::vector<LoaderVersionView> views;
    switch (loader) {
    case Loader::Vanilla:
        // Vanilla gives an empty list without a request.
        break;
    case Loader::Fabric:
    case Loader::Quilt: {
        auto versions = ORVANE_TRY(loader == Loader::Fabric ? fabric_loader_versions(sources, mc_version)
                                                            : quilt_loader_versions(sources, mc_version));
        for (auto& version : versions)
            views.push_back({ loader, std::move(version.version), version.stable });
        break;
    }
    case Loader::Forge:
    case Loader::NeoForge:
        // This source yields plain version texts without a stable flag, so each build is marked
        // stable and the first one becomes the default.
        for (auto& build : ORVANE_TRY(forge_versions(sources, loader, mc_version)))
            views.push_back({ loader, std::move(build), true });
        break;
    }
    return views;
}

// Takes the first stable entry in list order: with an unstable 0.3 ahead of a stable 0.2, the
// result is 0.2. A list holding only unstable entries is refused just like an empty one.
Outcome<std::string> resolve_loader_version(LoaderSources const& sources, std::string_view mc_version, Loader loader)
{
    if (loader == Loader::Vanilla)
        return refuse({ "invalid_loader", "Vanilla has no loader version" });
    auto const views = ORVANE_TRY(list_loader_versions(sources, loader, mc_version));
    auto const chosen = std::find_if(views.begin(), views.end(), [](auto const& view) { return view.stable; });
    if (chosen == views.end())
        return refuse({ "loader_unavailable",
                        fmt::format("no {} build exists for Minecraft {}", loader_display_name(loader), mc_version) });
    return chosen->version;
}

// Vanilla yields no version even if one was given. A given version that is not blank is returned
// as it stands, without a request or a check against the list; a blank one counts as absent and is
// resolved.
Outcome<std::optional<std::string>> new_instance_loader_version(LoaderSources const& sources, Loader loader,
                                                               std::string_view mc_version,
                                                               std::optional<std::string> const& given)
{
    if (loader == Loader::Vanilla)
        return std::optional<std::string>();
    if (given && !core::is_blank(*given))
        return given;
    auto resolved = resolve_loader_version(sources, mc_version, loader);
    // The error is passed on by hand because the two outcomes hold different value types.
    if (!resolved)
        return tl::unexpected(std::move(resolved).error());
    return std::optional<std::string>(std::move(*resolved));
}

// The refusal repeats the text as given, not its lowercased form.
Outcome<Loader> loader_argument(std::string_view text)
{
    auto loader = parse_loader(text);
    if (!loader)
        return refuse({ "invalid_loader", fmt::format("unknown loader {}", text) });
    return *loader;
}

// Only an absent text means Vanilla; a present one is parsed and can be refused.
Outcome<Loader> loader_argument_or_vanilla(std::optional<std::string> const& text)
{
    return text ? loader_argument(*text) : Outcome<Loader>(Loader::Vanilla);
}

} // namespace orvane::minecraft
