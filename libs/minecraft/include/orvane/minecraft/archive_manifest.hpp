// The manifest of an exported instance, the archive entry `orvane-instance.json`: what the instance is and which
// launcher wrote the archive. What an import does with it belongs to the archive code.
#pragma once

#include <orvane/core/json_codec.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

// The format this launcher writes; the import judges the number, the reader does not.
inline constexpr std::uint32_t archive_format = 1;

struct ArchiveManifest {
    std::uint32_t format = archive_format;
    std::string app_version;
    std::string exported_at;
    std::string name;
    std::string mc_version;
    std::string loader; // Plain text (a wire name when written here); the import maps it with parse_loader.
    std::optional<std::string> loader_version;
    std::uint32_t memory_mb = 0;
    std::vector<std::string> jvm_args;
    std::string notes;
    friend bool operator==(ArchiveManifest const&, ArchiveManifest const&) = default;
};

// Reads the manifest entry. Required: `format`, `appVersion`, `exportedAt`, `name`, `mcVersion`, `loader`,
// `memoryMb` (the first missing one is reported). Json with the reader's message and position. Pure; any thread.
[[nodiscard]] Result<ArchiveManifest> parse_archive_manifest(std::string_view bytes);

// All ten keys in order, laid out as `instance.json`. Never fails. Pure; any thread.
[[nodiscard]] std::string write_archive_manifest(ArchiveManifest const& manifest);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::ArchiveManifest> : RecordCodec<minecraft::ArchiveManifest> {
    static constexpr std::string_view name = "ArchiveManifest";
    static constexpr auto fields = std::tuple {
        required("format", &minecraft::ArchiveManifest::format),
        required("appVersion", &minecraft::ArchiveManifest::app_version),
        required("exportedAt", &minecraft::ArchiveManifest::exported_at),
        required("name", &minecraft::ArchiveManifest::name),
        required("mcVersion", &minecraft::ArchiveManifest::mc_version),
        required("loader", &minecraft::ArchiveManifest::loader),
        optional("loaderVersion", &minecraft::ArchiveManifest::loader_version),
        required("memoryMb", &minecraft::ArchiveManifest::memory_mb),
        defaulted("jvmArgs", &minecraft::ArchiveManifest::jvm_args),
        defaulted("notes", &minecraft::ArchiveManifest::notes),
    };
};

} // namespace orvane::json
