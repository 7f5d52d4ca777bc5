/*
 * Keeps one JSON copy of the version manifest in the cache folder. Loading treats the copy as
 * optional and turns each failure into an empty result, so a caller needs no error path. Storing
 * is best effort too, and leaves a file with the same content alone.
 */
#include "state/manifest_copy.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr auto target = "orvane::state";
// The vendor's whole manifest is well under a megabyte; a file past this is not one we wrote.
constexpr std::size_t longest_copy_bytes = 32 * 1024 * 1024;

} // namespace

fs::path manifest_copy_path(core::DataLayout const& layout)
{
    return layout.cache_dir() / "version_manifest_v2.json";
}

std::optional<minecraft::VersionManifest> manifest_copy_load(core::DataLayout const& layout)
{
    auto const file = manifest_copy_path(layout);
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        return std::nullopt;
    // Asking for one byte more than the limit lets the size test below tell a file of exactly
    // 33554432 bytes, which is accepted, from a longer one.
    auto const text = core::read_file_bytes(file, longest_copy_bytes + 1);
    if (!text)
        return std::nullopt;
    if (text->size() > longest_copy_bytes) {
        ORVANE_LOG_WARN(target, "ignoring an oversized cached version manifest");
        return std::nullopt;
    }
    auto manifest = minecraft::parse_version_manifest(*text);
    if (!manifest) {
        ORVANE_LOG_WARN(target, fmt::format("ignoring an unreadable cached version manifest: {}", manifest.error().message()));
        return std::nullopt;
    }
    return std::move(*manifest);
}

void manifest_copy_store(core::DataLayout const& layout, minecraft::VersionManifest const& manifest)
{
    auto const file = manifest_copy_path(layout);
    // The write runs only if the folder could be made; a failure of either step ends up in
    // `stored` and gives the same warning.
    auto const stored = core::create_folders(file.parent_path()).and_then(
        [&] { return core::replace_file_if_changed(file, json::to_json(manifest)); });
    if (!stored)
        ORVANE_LOG_WARN(target, fmt::format("the version manifest could not be cached: {}", stored.error().message()));
}

} // namespace orvane::launcher
