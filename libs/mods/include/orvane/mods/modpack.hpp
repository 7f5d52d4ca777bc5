// Modpack archives: the launcher's own manifest and the Modrinth index, the rules every path taken from a pack
// passes, the checks of the files a pack fetches, and the bounded reads of an archive. A pack is outside input
// that writes many files and brings code, so every entry name, size and source is checked here.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unpack_limits.hpp>
#include <orvane/mods/content.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::mods {

inline constexpr std::string_view modpack_manifest_entry = "orvane-modpack.json";
inline constexpr std::string_view mrpack_index_entry = "modrinth.index.json";
// An export lists at most this many overrides found below its configuration folders.
inline constexpr std::size_t max_collected_overrides = 20000;

struct PackFile {
    std::string path;
    std::optional<std::string> sha1;
    std::optional<std::string> url;
    std::optional<std::string> project_id;
    std::optional<std::string> version_id;
    std::optional<std::uint64_t> size;
    // From a Modrinth index, checked beside the SHA-1; the launcher's own manifest does not carry it.
    std::optional<std::string> sha512;
    friend bool operator==(PackFile const&, PackFile const&) = default;
};

struct Modpack {
    std::uint32_t format = 0;
    std::string name;
    std::string summary;
    std::string mc_version;
    std::string loader;
    std::optional<std::string> loader_version;
    std::string source;
    std::vector<PackFile> files;
    std::vector<std::string> overrides;
    friend bool operator==(Modpack const&, Modpack const&) = default;
};

struct MrpackFile {
    std::string path;
    std::map<std::string, std::string, std::less<>> hashes;
    std::vector<std::string> downloads;
    std::optional<std::uint64_t> file_size;
};

struct MrpackIndex {
    std::uint32_t format_version = 0;
    std::string game;
    std::string version_id;
    std::string name;
    std::string summary;
    std::vector<MrpackFile> files;
    std::map<std::string, std::string, std::less<>> dependencies;
};

struct PackArchive {
    Modpack pack;
    std::string overrides_prefix; // "" for the own format, "overrides/" for Modrinth, "<folder>/" for a wrapped zip.
    std::string client_overrides_prefix; // "client-overrides/" for Modrinth, copied after the overrides; else none.
};

// What reading an archive accepts; tests pass small bounds. The largest real packs expand to a few GiB in all,
// their overrides (configuration, resource packs, a world) to less, and no real file in them comes near 2 GiB; a
// zip bomb stops at these instead of filling the disk.
inline constexpr core::UnpackLimits pack_limits {
    .max_entries = 200000,
    .max_entry_bytes = 2ULL << 30, // 2 GiB per file.
    .max_total_bytes = 8ULL << 30, // 8 GiB in all.
};

// Shape only: 1..1024 bytes, no leading '/' or '\', no '\', ':' or NUL, no empty, "." or ".." part, no control
// character. Pure.
[[nodiscard]] bool validate_pack_path(std::string_view path);
// The whole check of one path from a pack: shape (PathTraversal with the path), every part a content file name,
// and a first part that is not instance.json or instance.json.tmp in any case. Pure.
[[nodiscard]] Status reject_instance_metadata(std::string_view path);
// A named Minecraft version and every file and override path passing reject_instance_metadata. Pure.
[[nodiscard]] Status validate_pack_version(Modpack const& pack);

// https on the default port, no user or password, one of the fixed file hosts exactly. Pure.
[[nodiscard]] bool is_allowed_pack_source(std::string_view url);
// An allowed address and a 40-digit hexadecimal SHA-1, else InvalidInput naming the path. Pure.
[[nodiscard]] Status validate_pack_file(std::string_view path, std::string_view url,
                                        std::optional<std::string> const& sha1);
// Every file: with an address validate_pack_file, without one catalogue ids of 1..64 ASCII letters and digits.
[[nodiscard]] Status validate_pack_mod(Modpack const& pack);
// The content kind named by the path's first part ("mods", ... exactly), or none. Pure.
[[nodiscard]] std::optional<ContentKind> split_pack_path(std::string_view path);

[[nodiscard]] Result<Modpack> parse_modpack_manifest(std::string_view text);
[[nodiscard]] std::string write_modpack_manifest(Modpack const& pack);
[[nodiscard]] Result<Modpack> parse_mrpack_index(std::string_view text);

// The pack of an archive in the launcher's format (preferred) or Modrinth's. Reads only. Blocks on the file system.
[[nodiscard]] Result<PackArchive> open_modpack_archive(std::filesystem::path const& path,
                                                       core::UnpackLimits const& limits = pack_limits);
// Whether the archive holds at least one file entry.
[[nodiscard]] Result<bool> scan_pack_entries(std::filesystem::path const& path);
// The single wrapping folder of a plain archive with '/', or none when its files lie like an instance folder.
[[nodiscard]] Result<std::optional<std::string>> find_archive_root(std::filesystem::path const& path);
// Copies the archive's files under the overrides prefix, then those under the client overrides prefix (replacing
// files of the first), into the instance folder, each path checked and joined safely, each file created new, each
// copy capped at min(per-file limit, remaining total) + 1 bytes, both prefixes sharing the total. Before anything
// is written the sizes the archive declares are held to the limits and to the free space of the instance's file
// system (Other "not enough free space in ..."). Files written before a failure stay; the caller removes the whole
// instance. The number of files written.
[[nodiscard]] Result<std::uint64_t> extract_overrides(std::filesystem::path const& archive, PackArchive const& pack,
                                                      std::filesystem::path const& instance_dir,
                                                      core::UnpackLimits const& limits = pack_limits);

// Appends every regular file below `folder`, as its '/'-separated path relative to `base`, while `overrides` holds
// fewer than max_collected_overrides entries. Links are never followed, to folders or to files, so nothing outside
// the instance is packed and a link loop cannot hold the walk; a folder that is itself a link adds nothing. A
// sub-folder that cannot be listed is skipped with a warning. Never fails. Blocks on the file system.
void collect_override_paths(std::filesystem::path const& folder, std::filesystem::path const& base,
                            std::vector<std::string>& overrides);
// Writes the pack to "<dest stem>.zip.part" beside `dest`: the manifest, then each override and listed file once,
// read from the instance folder; a path that is no regular file there (missing, a link, or reached through a
// linked folder) is left out. Moves the archive onto `dest` only when it is complete; a failure removes the
// temporary file. The manifest's length plus
// the sizes of the files packed. The pack is validated before anything is written. Blocks on the file system.
[[nodiscard]] Result<std::uint64_t> write_modpack_archive(std::filesystem::path const& dest, Modpack const& pack,
                                                          std::filesystem::path const& instance_dir,
                                                          core::UnpackLimits const& limits = pack_limits);

} // namespace orvane::mods

namespace orvane::json {

template <>
struct Codec<mods::PackFile> : RecordCodec<mods::PackFile> {
    static constexpr std::string_view name = "PackFile";
    static constexpr auto fields = std::tuple {
        defaulted("path", &mods::PackFile::path),
        optional("sha1", &mods::PackFile::sha1),
        optional("url", &mods::PackFile::url),
        optional("projectId", &mods::PackFile::project_id),
        optional("versionId", &mods::PackFile::version_id),
        optional("size", &mods::PackFile::size),
    };
};

template <>
struct Codec<mods::Modpack> : RecordCodec<mods::Modpack> {
    static constexpr std::string_view name = "Modpack";
    static constexpr auto fields = std::tuple {
        defaulted("format", &mods::Modpack::format),
        defaulted("name", &mods::Modpack::name),
        defaulted("summary", &mods::Modpack::summary),
        defaulted("mcVersion", &mods::Modpack::mc_version),
        defaulted("loader", &mods::Modpack::loader),
        optional("loaderVersion", &mods::Modpack::loader_version),
        defaulted("source", &mods::Modpack::source),
        defaulted("files", &mods::Modpack::files),
        defaulted("overrides", &mods::Modpack::overrides),
    };
};

template <>
struct Codec<mods::MrpackFile> : RecordCodec<mods::MrpackFile> {
    static constexpr std::string_view name = "MrpackFile";
    static constexpr auto fields = std::tuple {
        defaulted("path", &mods::MrpackFile::path),
        defaulted("hashes", &mods::MrpackFile::hashes),
        defaulted("downloads", &mods::MrpackFile::downloads),
        optional("fileSize", &mods::MrpackFile::file_size),
    };
};

template <>
struct Codec<mods::MrpackIndex> : RecordCodec<mods::MrpackIndex> {
    static constexpr std::string_view name = "MrpackIndex";
    static constexpr auto fields = std::tuple {
        defaulted("formatVersion", &mods::MrpackIndex::format_version),
        defaulted("game", &mods::MrpackIndex::game),
        defaulted("versionId", &mods::MrpackIndex::version_id),
        defaulted("name", &mods::MrpackIndex::name),
        defaulted("summary", &mods::MrpackIndex::summary),
        defaulted("files", &mods::MrpackIndex::files),
        defaulted("dependencies", &mods::MrpackIndex::dependencies),
    };
};

} // namespace orvane::json
