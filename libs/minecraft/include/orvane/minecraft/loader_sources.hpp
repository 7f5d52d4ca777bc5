// Asking the loader publishers which versions exist: the Fabric and Quilt metadata services (JSON lists) and the
// Forge and NeoForge Maven repositories (metadata documents). Nothing is cached; every call asks again.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::net {
class HttpClient;
struct ServiceEndpoints;
} // namespace orvane::net

namespace orvane::minecraft {

// The shared client and the service roots (fabric_meta, quilt_meta, forge_maven, neoforge_maven) to ask.
struct LoaderSources {
    net::HttpClient const& http;
    net::ServiceEndpoints const& endpoints;
};

// One entry of the loader version choice.
struct LoaderVersionView {
    Loader loader = Loader::Vanilla;
    std::string version;
    bool stable = false;
    friend bool operator==(LoaderVersionView const&, LoaderVersionView const&) = default;
};

// In all of these the Minecraft version must pass check_version_text (InvalidInput "invalid Minecraft version")
// and is percent-encoded where it enters an address; entries whose version text fails the same check ("loader
// version") are dropped, so no listed version can name a path outside the versions folder. Fetch and read
// failures come from get_json / get_bytes unchanged. Each blocks on the network; any thread.

// Fabric's list in the service's order with its own stable flags.
[[nodiscard]] Result<std::vector<LoaderVersion>> fabric_loader_versions(LoaderSources const& sources,
                                                                        std::string_view mc_version);

// Quilt's list in the service's order; stable means is_stable_version (the service's flag is not trusted).
[[nodiscard]] Result<std::vector<LoaderVersion>> quilt_loader_versions(LoaderSources const& sources,
                                                                       std::string_view mc_version);

// Forge or NeoForge builds for the version, newest first. InvalidInput for the other loaders.
[[nodiscard]] Result<std::vector<std::string>> forge_versions(LoaderSources const& sources, Loader loader,
                                                              std::string_view mc_version);

// The loader version choice: empty for vanilla without asking anyone; Fabric and Quilt lists as published; Forge
// and NeoForge builds newest first, each stable.
[[nodiscard]] Result<std::vector<LoaderVersionView>> list_loader_versions(LoaderSources const& sources, Loader loader,
                                                                          std::string_view mc_version);

// The default loader version of a new instance: the first stable Fabric or Quilt entry, or the newest Forge or
// NeoForge build. Refusals: "invalid_loader" "Vanilla has no loader version"; "loader_unavailable" "no {Loader}
// build exists for Minecraft {version}". Fetch failures as above.
[[nodiscard]] Outcome<std::string> resolve_loader_version(LoaderSources const& sources, std::string_view mc_version,
                                                          Loader loader);

// The loader version a new instance gets: none for vanilla (whatever was given); `given` exactly as it came when
// something is left of it after trimming; otherwise resolve_loader_version. Its refusals and failures.
[[nodiscard]] Outcome<std::optional<std::string>> new_instance_loader_version(
    LoaderSources const& sources, Loader loader, std::string_view mc_version, std::optional<std::string> const& given);

// A loader named by the front end, read by parse_loader. Refusal "invalid_loader" "unknown loader {text}".
[[nodiscard]] Outcome<Loader> loader_argument(std::string_view text);
// An optional loader argument: vanilla when none is given, else as loader_argument.
[[nodiscard]] Outcome<Loader> loader_argument_or_vanilla(std::optional<std::string> const& text);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::LoaderVersionView> : RecordCodec<minecraft::LoaderVersionView> {
    static constexpr std::string_view name = "LoaderVersionView";
    static constexpr auto fields = std::tuple {
        required("loader", &minecraft::LoaderVersionView::loader),
        required("version", &minecraft::LoaderVersionView::version),
        required("stable", &minecraft::LoaderVersionView::stable),
    };
};

} // namespace orvane::json
