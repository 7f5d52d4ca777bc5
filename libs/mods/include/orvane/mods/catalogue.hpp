// The Modrinth catalogue (API version 2): its request addresses, its records and the three reads the launcher
// makes of it. The client keeps no state and no cache; every call is one fresh request.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::mods {

enum class ProjectType : std::uint8_t { Mod, Modpack, ResourcePack, Shader, Datapack };

// The word that stands for the type in a request: "mod", "modpack", "resourcepack", "shader", "datapack".
[[nodiscard]] std::string_view project_type_text(ProjectType type);

struct SearchRequest {
    std::string query;
    std::optional<ProjectType> project_type;
    std::optional<std::string> loader;
    std::optional<std::string> game_version;
    std::optional<std::string> index; // The catalogue's sort order.
    std::uint32_t limit = 20;         // Sent clamped to 1..100.
    std::uint32_t offset = 0;
};

struct SearchHit {
    std::string project_id;
    std::string slug;
    std::string title;
    std::string description;
    std::string project_type;
    std::optional<std::string> icon_url;
    std::uint64_t downloads = 0;
    std::uint64_t follows = 0;
    std::vector<std::string> versions; // Game versions.
    std::vector<std::string> categories;
    std::string author;
    friend bool operator==(SearchHit const&, SearchHit const&) = default;
};

struct SearchResults {
    std::vector<SearchHit> hits;
    std::uint32_t offset = 0;
    std::uint32_t limit = 0;
    std::uint32_t total_hits = 0;
};

struct ModFile {
    std::string url;
    std::string filename;
    bool primary = false;
    std::uint64_t size = 0;
    std::map<std::string, std::string, std::less<>> hashes; // Digest name to lowercase hexadecimal.
    friend bool operator==(ModFile const&, ModFile const&) = default;
};

struct Dependency {
    std::optional<std::string> version_id;
    std::optional<std::string> project_id;
    std::optional<std::string> file_name;
    std::string dependency_type;
    friend bool operator==(Dependency const&, Dependency const&) = default;
};

struct ModVersion {
    std::string id;
    std::string project_id;
    std::string name;
    std::string version_number;
    std::string version_type;
    std::string date_published;
    std::vector<std::string> game_versions;
    std::vector<std::string> loaders;
    std::vector<ModFile> files;
    std::vector<Dependency> dependencies;
    friend bool operator==(ModVersion const&, ModVersion const&) = default;
};

// Each byte of the UTF-8 text but ASCII letters, digits and "-._~" as "%XX" (uppercase hexadecimal). Pure.
[[nodiscard]] std::string percent_encode(std::string_view text);

// `api_base` is the catalogue's root without a trailing '/', e.g. "https://api.modrinth.com/v2". Pure.
[[nodiscard]] std::string build_search_url(std::string_view api_base, SearchRequest const& request);
[[nodiscard]] std::string build_versions_url(std::string_view api_base, std::string_view project_id,
                                             std::optional<std::string_view> loader,
                                             std::optional<std::string_view> game_version);
[[nodiscard]] std::string build_version_url(std::string_view api_base, std::string_view version_id);

// Project ids and slugs, and version ids, are at most this long.
inline constexpr std::size_t max_catalogue_id_bytes = 64;

// An id a player or the catalogue gives: 1 to 64 ASCII letters, digits, '-' or '_' (the catalogue's ids and
// slugs), so that it is one harmless part of an address or a file name. InvalidInput naming `what` ("project",
// "version"). Pure.
[[nodiscard]] Status check_catalogue_id(std::string_view id, std::string_view what);

// One GET through net::get_json (up to three attempts for transport failures, 429 and 5xx; none for other
// statuses). Failures: HttpStatus with the address, Http for transport faults and for an answer that is not the
// record ("{address}: unexpected response body ({reader's text})"), InvalidInput for an id check_catalogue_id refuses, Cancelled.
// Block the calling thread on the network; any thread.
[[nodiscard]] Result<SearchResults> search_catalogue(net::HttpClient const& client, std::string_view api_base,
                                                     SearchRequest const& request, std::stop_token stop = {});
[[nodiscard]] Result<std::vector<ModVersion>> fetch_project_versions(net::HttpClient const& client,
                                                                     std::string_view api_base,
                                                                     std::string_view project_id,
                                                                     std::optional<std::string_view> loader,
                                                                     std::optional<std::string_view> game_version,
                                                                     std::stop_token stop = {});
[[nodiscard]] Result<ModVersion> fetch_version(net::HttpClient const& client, std::string_view api_base,
                                               std::string_view version_id, std::stop_token stop = {});

// The allowed-source check for catalogue files: https to the catalogue's file host or its API host only, on the
// first address and every redirect.
[[nodiscard]] net::SourceCheck catalogue_download_check(std::string_view api_base);

} // namespace orvane::mods

namespace orvane::json {

// Every key may be missing (the field stays empty); a key given twice, null where a value is required or a value
// of the wrong type refuses the whole answer.
//
// The catalogue's keys for a hit, as a named form: SearchHit's own Codec is left to a program that shows hits
// under its own keys.
struct CatalogueSearchHit : RecordCodec<mods::SearchHit, CatalogueSearchHit> {
    static constexpr std::string_view name = "SearchHit";
    static constexpr auto fields = std::tuple {
        defaulted("project_id", &mods::SearchHit::project_id),
        defaulted("slug", &mods::SearchHit::slug),
        defaulted("title", &mods::SearchHit::title),
        defaulted("description", &mods::SearchHit::description),
        defaulted("project_type", &mods::SearchHit::project_type),
        optional("icon_url", &mods::SearchHit::icon_url),
        defaulted("downloads", &mods::SearchHit::downloads),
        defaulted("follows", &mods::SearchHit::follows),
        defaulted("versions", &mods::SearchHit::versions),
        defaulted("categories", &mods::SearchHit::categories),
        defaulted("author", &mods::SearchHit::author),
    };
};

template <>
struct Codec<mods::SearchResults> : RecordCodec<mods::SearchResults> {
    static constexpr std::string_view name = "SearchResults";
    static constexpr auto fields = std::tuple {
        defaulted("hits", &mods::SearchResults::hits).coded_by<SequenceCodec<mods::SearchHit, CatalogueSearchHit>>(),
        defaulted("offset", &mods::SearchResults::offset),
        defaulted("limit", &mods::SearchResults::limit),
        defaulted("total_hits", &mods::SearchResults::total_hits),
    };
};

template <>
struct Codec<mods::ModFile> : RecordCodec<mods::ModFile> {
    static constexpr std::string_view name = "ModFile";
    static constexpr auto fields = std::tuple {
        defaulted("url", &mods::ModFile::url),
        defaulted("filename", &mods::ModFile::filename),
        defaulted("primary", &mods::ModFile::primary),
        defaulted("size", &mods::ModFile::size),
        defaulted("hashes", &mods::ModFile::hashes),
    };
};

template <>
struct Codec<mods::Dependency> : RecordCodec<mods::Dependency> {
    static constexpr std::string_view name = "Dependency";
    static constexpr auto fields = std::tuple {
        optional("version_id", &mods::Dependency::version_id),
        optional("project_id", &mods::Dependency::project_id),
        optional("file_name", &mods::Dependency::file_name),
        defaulted("dependency_type", &mods::Dependency::dependency_type),
    };
};

template <>
struct Codec<mods::ModVersion> : RecordCodec<mods::ModVersion> {
    static constexpr std::string_view name = "ModVersion";
    static constexpr auto fields = std::tuple {
        defaulted("id", &mods::ModVersion::id),
        defaulted("project_id", &mods::ModVersion::project_id),
        defaulted("name", &mods::ModVersion::name),
        defaulted("version_number", &mods::ModVersion::version_number),
        defaulted("version_type", &mods::ModVersion::version_type),
        defaulted("date_published", &mods::ModVersion::date_published),
        defaulted("game_versions", &mods::ModVersion::game_versions),
        defaulted("loaders", &mods::ModVersion::loaders),
        defaulted("files", &mods::ModVersion::files),
        defaulted("dependencies", &mods::ModVersion::dependencies),
    };
};

} // namespace orvane::json
