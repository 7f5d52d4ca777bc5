/*
 * Converts archive manifest text to an ArchiveManifest and back through the shared JSON codec;
 * writing uses the pretty layout.
 */
#include <orvane/minecraft/archive_manifest.hpp>

namespace orvane::minecraft {

Result<ArchiveManifest> parse_archive_manifest(std::string_view bytes)
{
    return json::read_json<ArchiveManifest>(bytes);
}

std::string write_archive_manifest(ArchiveManifest const& manifest)
{
    return json::to_json(manifest, json::Layout::Pretty);
}

} // namespace orvane::minecraft
