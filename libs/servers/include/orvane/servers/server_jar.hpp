// Where a server's jar comes from and how it is staged: the software kinds, the artifact a publisher answers, the
// staging file a download goes through (named by its address, so an interrupted transfer resumes) and the name
// the replaced jar keeps in the backups folder.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/version.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::servers {

enum class ServerSoftware : std::uint8_t { Vanilla, Paper, Purpur, Fabric };

// "vanilla", "paper", "purpur", "fabric".
[[nodiscard]] std::string_view software_wire_name(ServerSoftware software);
// "Vanilla", "Paper", "Purpur", "Fabric": task labels and activity messages.
[[nodiscard]] std::string_view software_display_name(ServerSoftware software);

// ASCII capitals lowered, nothing else changed (no trimming, other letters kept), then matched exactly. Pure.
[[nodiscard]] std::optional<ServerSoftware> parse_server_software(std::string_view text);

struct ServerJarArtifact {
    std::string url;
    std::string file_name = "server.jar";
    std::optional<std::string> sha1;
    std::optional<std::string> sha256;
    std::optional<std::string> build;
};

// SipHash-1-3 of `bytes` under the keys `k0` and `k1`. Pure.
[[nodiscard]] std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

// ".server-download-{16 lowercase hex digits}.jar": SipHash-1-3 with zero keys of the address followed by 0xFF.
// The same address always stages into the same file. Pure.
[[nodiscard]] std::string staging_jar_name(std::string_view url);

// "{%Y%m%d-%H%M%S-%3f in UTC}-{file_name}": the name a replaced jar keeps. Pure.
[[nodiscard]] std::string previous_jar_name(std::chrono::system_clock::time_point now, std::string_view file_name);

// `backups_dir/servers/<id>`: the replaced jars and the world backups of a server. Pure.
[[nodiscard]] std::filesystem::path server_backups_dir(std::filesystem::path const& backups_dir,
                                                       std::string_view server_id);

// The version document's server download with its SHA-1. NotFound "version {id} does not publish a server jar".
[[nodiscard]] Result<ServerJarArtifact> vanilla_server_artifact(minecraft::VersionJson const& document,
                                                                std::string_view version_id);

// --- the publishers of jars other than the game vendor's; `base` is the service root, `mc_version` is sent as one
// encoded path segment ---

// "{base}/projects/paper/versions/{mc}/builds". Pure.
[[nodiscard]] std::string paper_builds_url(std::string_view base, std::string_view mc_version);
// The first build on the channel "STABLE" (any ASCII case), else the first build; its "server:default" download
// with the "sha256" checksum when given. Http "unexpected Paper build response: {}"; NotFound "a Paper build for
// Minecraft {mc}". Pure.
[[nodiscard]] Result<ServerJarArtifact> paper_artifact(std::string_view body, std::string_view mc_version);

// "{base}/purpur/{mc}". Pure.
[[nodiscard]] std::string purpur_version_url(std::string_view base, std::string_view mc_version);
// "{base}/purpur/{mc}/{latest}/download", no digest, the build `latest`. Http "unexpected Purpur response: {}";
// NotFound "no Purpur build for {mc}". Pure.
[[nodiscard]] Result<ServerJarArtifact> purpur_artifact(std::string_view body, std::string_view base,
                                                        std::string_view mc_version);

// "{base}/versions/installer". Pure.
[[nodiscard]] std::string fabric_installers_url(std::string_view base);
// The first installer marked stable, else the first. Http "unexpected Fabric installer response: {}"; NotFound
// "a Fabric installer version". Pure.
[[nodiscard]] Result<std::string> fabric_installer_version(std::string_view body);
// "{base}/versions/loader/{mc}/{loader}/{installer}/server/jar", no digest, the build `loader`. Pure.
[[nodiscard]] ServerJarArtifact fabric_artifact(std::string_view base, std::string_view mc_version,
                                                std::string_view loader, std::string_view installer);

} // namespace orvane::servers
