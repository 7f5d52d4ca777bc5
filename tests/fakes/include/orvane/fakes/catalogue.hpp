// The Modrinth catalogue as a TLS fake: its API host and its file host, and the JSON of the versions a test
// publishes, each with its file's real SHA-1 and SHA-512 unless the test asks for a wrong one.
#pragma once

#include <orvane/core/digest.hpp>
#include <orvane/fakes/fake_server.hpp>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace orvane::fakes {

inline constexpr char const* catalogue_api_host = "api.modrinth.com";
inline constexpr char const* catalogue_file_host = "cdn.modrinth.com";
inline constexpr char const* catalogue_api_base = "https://api.modrinth.com/v2";

inline std::vector<std::string> catalogue_hosts()
{
    return { catalogue_api_host, catalogue_file_host };
}

// One published version of a project with one primary file served from the file host.
struct CatalogueVersion {
    std::string id;
    std::string project_id;
    std::string name;
    std::string version_number = "1.0";
    std::vector<std::string> game_versions { "1.20.1" };
    std::vector<std::string> loaders { "fabric" };
    std::string filename;
    std::string content; // The file's bytes.
    std::vector<std::string> requires_projects; // Required dependencies, by project id.
    std::string sha1_override; // Published instead of the real digest when set.
    std::string sha512_override; // Likewise for the SHA-512.
    bool publish_sha1 = true;
};

// The SHA-512 the catalogue publishes beside the SHA-1, in lower-case hexadecimal.
inline std::string sha512_hex(std::string_view bytes)
{
    auto stream = core::DigestStream::start(core::DigestKind::Sha512);
    if (!stream || !stream->add(bytes))
        return {};
    return stream->finish_hex().value_or("");
}

inline std::string catalogue_file_path(CatalogueVersion const& version)
{
    return fmt::format("/data/{}/versions/{}/{}", version.project_id, version.id, version.filename);
}

inline std::string catalogue_version_json(CatalogueVersion const& version)
{
    auto const quoted = [](std::vector<std::string> const& items) {
        std::vector<std::string> out;
        for (auto const& item : items)
            out.push_back(fmt::format("\"{}\"", item));
        return fmt::format("[{}]", fmt::join(out, ","));
    };
    std::vector<std::string> dependencies;
    for (auto const& project : version.requires_projects)
        dependencies.push_back(fmt::format(R"({{"project_id":"{}","version_id":null,"dependency_type":"required"}})",
                                           project));
    auto const sha1 = version.sha1_override.empty() ? core::sha1_hex(version.content) : version.sha1_override;
    auto const sha512 = version.sha512_override.empty() ? sha512_hex(version.content) : version.sha512_override;
    auto const hashes = version.publish_sha1 ? fmt::format(R"({{"sha1":"{}","sha512":"{}"}})", sha1, sha512) : "{}";
    return fmt::format(
        R"({{"id":"{}","project_id":"{}","name":"{}","version_number":"{}","version_type":"release",)"
        R"("date_published":"2024-01-01T00:00:00Z","game_versions":{},"loaders":{},)"
        R"("files":[{{"url":"https://{}{}","filename":"{}","primary":true,"size":{},"hashes":{}}}],)"
        R"("dependencies":[{}]}})",
        version.id, version.project_id, version.name, version.version_number, quoted(version.game_versions),
        quoted(version.loaders), catalogue_file_host, catalogue_file_path(version), version.filename,
        version.content.size(), hashes, fmt::join(dependencies, ","));
}

// Scripts the project's version list (every version, in the given order) and each version's file.
inline void publish_project(FakeServer& server, std::string const& project_id,
                            std::vector<CatalogueVersion> const& versions)
{
    std::vector<std::string> items;
    for (auto const& version : versions) {
        items.push_back(catalogue_version_json(version));
        server.script(catalogue_file_path(version), { Reply::ok(version.content) });
        server.script(fmt::format("/v2/version/{}", version.id), { Reply::ok(catalogue_version_json(version)) });
    }
    server.script(fmt::format("/v2/project/{}/version", project_id),
                  { Reply::ok(fmt::format("[{}]", fmt::join(items, ","))) });
}

} // namespace orvane::fakes
