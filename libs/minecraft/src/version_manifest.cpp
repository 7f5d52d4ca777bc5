/*
 * Parses a version manifest from JSON bytes and returns any failure to the caller.
 */
#include <orvane/minecraft/version_manifest.hpp>

namespace orvane::minecraft {

Result<VersionManifest> parse_version_manifest(std::string_view bytes)
{
    return json::read_json<VersionManifest>(bytes);
}

} // namespace orvane::minecraft
