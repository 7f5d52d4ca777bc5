// Fetching the documents an install starts from: the vendor's version document and a Fabric or Quilt profile.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/loader_sources.hpp>
#include <orvane/minecraft/version.hpp>
#include <orvane/minecraft/version_manifest.hpp>

#include <stop_token>
#include <string_view>

namespace orvane::net {
class HttpClient;
} // namespace orvane::net

namespace orvane::minecraft {

// The document at the summary's `url`, checked against its published `sha1` when there is one (letter case
// ignored). Errors of get_bytes; Integrity (the address, the published and the computed digest); InvalidInput
// "version {id} has an unreadable document: {reader's text}"; PathTraversal when the document's `id` is not a
// single name; InvalidInput "the document for version {id} is for version {document's id}" when it is another
// one. Blocks on the network; any thread.
[[nodiscard]] Result<VersionJson> fetch_version_document(net::HttpClient const& http, VersionSummary const& summary,
                                                         std::stop_token stop = {});

// The Fabric (v2) or Quilt (v3) profile "{root}/versions/loader/{mc}/{loader version}/profile/json". Both texts
// must pass check_version_text (InvalidInput "invalid Minecraft version" / "invalid loader version") and are
// percent-encoded; InvalidInput for the other loaders; errors of get_json; PathTraversal when the profile's `id`
// is not a single name; InvalidInput as above when it is not loader_version_id. Blocks on the network; any thread.
[[nodiscard]] Result<VersionJson> fetch_loader_profile(LoaderSources const& sources, Loader loader,
                                                       std::string_view mc_version, std::string_view loader_version,
                                                       std::stop_token stop = {});

// The SHA-1 a Maven repository publishes beside an artifact ("{url}.sha1"): nullopt when it answers 404 (none
// published). Its first word must be 40 hexadecimal digits: InvalidInput "{url}.sha1 is not a SHA-1 digest"
// otherwise; other errors of get_bytes. Blocks on the network; any thread.
[[nodiscard]] Result<std::optional<std::string>> fetch_sidecar_sha1(net::HttpClient const& http, std::string_view url,
                                                                    std::stop_token stop = {});

} // namespace orvane::minecraft
