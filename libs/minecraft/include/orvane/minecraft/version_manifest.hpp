// The version manifest: the vendor's list of every published Java Edition version, with the newest release and
// snapshot and where each version's document is. The launcher only reads it.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

struct LatestVersions {
    std::string release;
    std::string snapshot;
    friend bool operator==(LatestVersions const&, LatestVersions const&) = default;
};

struct VersionSummary {
    std::string id;
    std::string type; // release, snapshot, old_beta, ...
    std::string url; // The version document.
    std::optional<std::string> sha1;
    std::optional<std::string> release_time; // As published; not parsed.
    std::optional<std::uint8_t> compliance_level;
    friend bool operator==(VersionSummary const&, VersionSummary const&) = default;
};

struct VersionManifest {
    LatestVersions latest;
    std::vector<VersionSummary> versions; // In the document's order.
    friend bool operator==(VersionManifest const&, VersionManifest const&) = default;
};

// Reads a manifest document. The first missing required key in declaration order is reported; one bad entry
// fails the whole manifest. Json with the reader's message and position. Pure; any thread.
[[nodiscard]] Result<VersionManifest> parse_version_manifest(std::string_view bytes);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::LatestVersions> : RecordCodec<minecraft::LatestVersions> {
    static constexpr std::string_view name = "LatestVersions";
    static constexpr auto fields = std::tuple {
        required("release", &minecraft::LatestVersions::release),
        required("snapshot", &minecraft::LatestVersions::snapshot),
    };
};

template <>
struct Codec<minecraft::VersionSummary> : RecordCodec<minecraft::VersionSummary> {
    static constexpr std::string_view name = "VersionSummary";
    static constexpr auto fields = std::tuple {
        required("id", &minecraft::VersionSummary::id),
        required("type", &minecraft::VersionSummary::type),
        required("url", &minecraft::VersionSummary::url),
        optional("sha1", &minecraft::VersionSummary::sha1),
        optional("releaseTime", &minecraft::VersionSummary::release_time),
        optional("complianceLevel", &minecraft::VersionSummary::compliance_level),
    };
};

template <>
struct Codec<minecraft::VersionManifest> : RecordCodec<minecraft::VersionManifest> {
    static constexpr std::string_view name = "VersionManifest";
    static constexpr auto fields = std::tuple {
        required("latest", &minecraft::VersionManifest::latest),
        required("versions", &minecraft::VersionManifest::versions),
    };
};

} // namespace orvane::json
