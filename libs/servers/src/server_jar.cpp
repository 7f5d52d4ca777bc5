/*
 * Works out where a server jar can be downloaded for each supported server software, and names the
 * files used around that download. For Paper, Purpur and Fabric, one function builds the address
 * to query and another turns the JSON answer into an artifact or, for Fabric, an installer version
 * that fabric_artifact then needs. Vanilla reads its jar from a version document that is already
 * parsed. No function here does network or disk access: the caller fetches the bodies and passes
 * them in.
 */
#include <orvane/servers/server_jar.hpp>

#include <orvane/core/ascii_case.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/json_codec.hpp>
#include <orvane/net/url.hpp>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <vector>

namespace orvane::servers {

struct PaperDownload {
    std::string url;
    std::map<std::string, std::string, std::less<>> checksums;
};

// The downloads are keyed by kind; paper_artifact looks up "server:default" among them.
struct PaperBuild {
    std::uint64_t id = 0;
    std::string channel;
    std::map<std::string, PaperDownload, std::less<>> downloads;
};

// Both this field and the builds field around it may be absent, and purpur_artifact treats either
// gap as "no build".
struct PurpurBuilds {
    std::optional<std::string> latest;
};

struct PurpurVersion {
    std::optional<PurpurBuilds> builds;
};

struct FabricInstaller {
    std::string version;
    bool stable = false;
};

} // namespace orvane::servers

namespace orvane::json {

template <>
struct Codec<servers::PaperDownload> : RecordCodec<servers::PaperDownload> {
    static constexpr std::string_view name = "PaperDownload";
    static constexpr auto fields = std::tuple {
        required("url", &servers::PaperDownload::url),
        defaulted("checksums", &servers::PaperDownload::checksums),
    };
};

template <>
struct Codec<servers::PaperBuild> : RecordCodec<servers::PaperBuild> {
    static constexpr std::string_view name = "PaperBuild";
    static constexpr auto fields = std::tuple {
        required("id", &servers::PaperBuild::id),
        defaulted("channel", &servers::PaperBuild::channel),
        defaulted("downloads", &servers::PaperBuild::downloads),
    };
};

template <>
struct Codec<servers::PurpurBuilds> : RecordCodec<servers::PurpurBuilds> {
    static constexpr std::string_view name = "PurpurBuilds";
    static constexpr auto fields = std::tuple { optional("latest", &servers::PurpurBuilds::latest) };
};

template <>
struct Codec<servers::PurpurVersion> : RecordCodec<servers::PurpurVersion> {
    static constexpr std::string_view name = "PurpurVersion";
    static constexpr auto fields = std::tuple { optional("builds", &servers::PurpurVersion::builds) };
};

template <>
struct Codec<servers::FabricInstaller> : RecordCodec<servers::FabricInstaller> {
    static constexpr std::string_view name = "FabricInstaller";
    static constexpr auto fields = std::tuple {
        required("version", &servers::FabricInstaller::version),
        defaulted("stable", &servers::FabricInstaller::stable),
    };
};

} // namespace orvane::json

namespace orvane::servers {

namespace {

// The answer read as `T`, or Http "{what}: {the reader's message}".
template <class T>
Result<T> read_answer(std::string_view body, std::string_view what)
{
    auto parsed = json::from_json<T>(body);
    if (!parsed)
        return fail(core::CoreError::http(fmt::format("{}: {}", what, parsed.error().text())));
    return std::move(*parsed);
}

struct SoftwareNames {
    ServerSoftware software;
    std::string_view wire;
    std::string_view display;
};

// names_of uses the enum value as an index, so the rows must stay in the order of the enum's
// values, starting at 0. The wire names must be lowercase, because parse_server_software lowers
// its input before comparing.
constexpr std::array software_names {
    SoftwareNames { ServerSoftware::Vanilla, "vanilla", "Vanilla" },
    SoftwareNames { ServerSoftware::Paper, "paper", "Paper" },
    SoftwareNames { ServerSoftware::Purpur, "purpur", "Purpur" },
    SoftwareNames { ServerSoftware::Fabric, "fabric", "Fabric" },
};

SoftwareNames const& names_of(ServerSoftware software)
{
    return software_names[static_cast<std::size_t>(software)];
}

// The four working words of SipHash. The order of the steps in a round is part of the algorithm:
// swapping two of them changes the hash of an input.
struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round()
    {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    // Mixes in one 8-byte word. The single round between the two XORs is the "1" in SipHash-1-3.
    void compress(std::uint64_t word)
    {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// Reads at most 8 bytes, lowest first, whatever the machine's own byte order: the bytes 01 02 give
// 0x0201, and an empty view gives 0. The cast to unsigned char keeps a byte such as 0x80 from
// being sign-extended over the higher bits.
std::uint64_t load_le(std::string_view bytes)
{
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        word |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return word;
}

} // namespace

std::string_view software_wire_name(ServerSoftware software) { return names_of(software).wire; }

std::string_view software_display_name(ServerSoftware software) { return names_of(software).display; }

std::optional<ServerSoftware> parse_server_software(std::string_view text)
{
    // Only ASCII letters are folded and nothing is trimmed: "PAPER" is found, " paper" is not.
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (auto const& names : software_names)
        if (names.wire == lowered)
            return names.software;
    return std::nullopt;
}

// SipHash-1-3 with a 64-bit result: one round for each word, three at the end. For 19 bytes, whole
// is 16, so two full words are compressed and the last 3 bytes go into the closing word.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1)
{
    SipState state { k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
        k1 ^ 0x7465646279746573ULL };
    std::size_t const whole = bytes.size() - bytes.size() % 8;
    for (std::size_t at = 0; at < whole; at += 8)
        state.compress(load_le(bytes.substr(at, 8)));
    // At most 7 bytes remain, so the top byte of the word is free for the length modulo 256. This
    // word is compressed even when no bytes remain, which makes the length count in each hash.
    state.compress(load_le(bytes.substr(whole)) | (std::uint64_t(bytes.size() & 0xff) << 56));
    state.v2 ^= 0xff;
    for (int i = 0; i < 3; ++i)
        state.round();
    return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

std::string staging_jar_name(std::string_view url)
{
    // The 0xff byte ends the hashed text and cannot occur in valid UTF-8. Dropping it would change
    // the name derived from an address.
    std::string keyed(url);
    keyed.push_back('\xff');
    return fmt::format(".server-download-{:016x}.jar", siphash13(keyed));
}

std::string previous_jar_name(std::chrono::system_clock::time_point now, std::string_view file_name)
{
    // The milliseconds are cut off first and the whole seconds then subtracted, so the last part
    // stays within 0 to 999. At 14:07:09.045 UTC the name contains "-140709-045-" before the file
    // name.
    auto const millis = std::chrono::floor<std::chrono::milliseconds>(now);
    auto const seconds = std::chrono::floor<std::chrono::seconds>(millis);
    return fmt::format("{:%Y%m%d-%H%M%S}-{:03}-{}", fmt::gmtime(std::chrono::system_clock::to_time_t(seconds)),
                       (millis - seconds).count(), file_name);
}

std::filesystem::path server_backups_dir(std::filesystem::path const& backups_dir, std::string_view server_id)
{
    return backups_dir / "servers" / std::filesystem::path(std::string(server_id));
}

Result<ServerJarArtifact> vanilla_server_artifact(minecraft::VersionJson const& document, std::string_view version_id)
{
    // The server download is optional in a version document; without one there is nothing to fall
    // back on.
    auto const& server = document.downloads.server;
    if (!server)
        return fail(core::CoreError::not_found(fmt::format("version {} does not publish a server jar", version_id)));
    return ServerJarArtifact { .url = server->url, .sha1 = server->sha1 };
}

std::string paper_builds_url(std::string_view base, std::string_view mc_version)
{
    return fmt::format("{}/projects/paper/versions/{}/builds", base, net::encode_path_segment(mc_version));
}

Result<ServerJarArtifact> paper_artifact(std::string_view body, std::string_view mc_version)
{
    auto const builds = ORVANE_TRY(read_answer<std::vector<PaperBuild>>(body, "unexpected Paper build response"));
    auto const missing = [&] { return fail(core::CoreError::not_found(fmt::format("a Paper build for Minecraft {}", mc_version))); };
    if (builds.empty())
        return missing();
    // The first stable build in the answer's own order wins, with the channel compared without
    // regard to case. If none is stable, the first build of the list is taken, whatever its
    // channel; the empty check above makes that valid.
    auto chosen = std::find_if(builds.begin(), builds.end(),
                               [](auto const& build) { return core::ascii_lowercase(build.channel) == "stable"; });
    if (chosen == builds.end())
        chosen = builds.begin();
    // If the chosen build has no such download the search ends here; other builds are not tried.
    auto const download = chosen->downloads.find("server:default");
    if (download == chosen->downloads.end())
        return missing();
    ServerJarArtifact artifact { .url = download->second.url, .build = std::to_string(chosen->id) };
    // The checksum is optional: without it the artifact is still returned, with sha256 left unset.
    if (auto const sha256 = download->second.checksums.find("sha256"); sha256 != download->second.checksums.end())
        artifact.sha256 = sha256->second;
    return artifact;
}

std::string purpur_version_url(std::string_view base, std::string_view mc_version)
{
    return fmt::format("{}/purpur/{}", base, net::encode_path_segment(mc_version));
}

Result<ServerJarArtifact> purpur_artifact(std::string_view body, std::string_view base, std::string_view mc_version)
{
    auto const version = ORVANE_TRY(read_answer<PurpurVersion>(body, "unexpected Purpur response"));
    if (!version.builds || !version.builds->latest)
        return fail(core::CoreError::not_found(fmt::format("no Purpur build for {}", mc_version)));
    // The build name is percent-encoded inside the address but kept as received in the artifact's
    // build field.
    auto const& latest = *version.builds->latest;
    return ServerJarArtifact { .url = fmt::format("{}/{}/download", purpur_version_url(base, mc_version),
                                                  net::encode_path_segment(latest)),
        .build = latest };
}

std::string fabric_installers_url(std::string_view base) { return fmt::format("{}/versions/installer", base); }

Result<std::string> fabric_installer_version(std::string_view body)
{
    auto const installers = ORVANE_TRY(
        read_answer<std::vector<FabricInstaller>>(body, "unexpected Fabric installer response"));
    if (installers.empty())
        return fail(core::CoreError::not_found("a Fabric installer version"));
    auto const stable = std::find_if(installers.begin(), installers.end(), [](auto const& entry) { return entry.stable; });
    // The first stable installer is preferred, else the first one listed. front() relies on the
    // empty check above.
    return (stable == installers.end() ? installers.front() : *stable).version;
}

ServerJarArtifact fabric_artifact(std::string_view base, std::string_view mc_version, std::string_view loader,
                                  std::string_view installer)
{
    // The build recorded is the loader version; the installer version appears in the address
    // alone.
    return { .url = fmt::format("{}/versions/loader/{}/{}/{}/server/jar", base, net::encode_path_segment(mc_version),
                                net::encode_path_segment(loader), net::encode_path_segment(installer)),
        .build = std::string(loader) };
}

} // namespace orvane::servers
