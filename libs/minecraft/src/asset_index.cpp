/*
 * Parses asset index JSON and judges which hashes can name object files.
 */
#include <orvane/minecraft/asset_index.hpp>

#include <orvane/core/digest.hpp>

namespace orvane::minecraft {

Result<AssetIndex> parse_asset_index(std::string_view bytes)
{
    return json::read_json<AssetIndex>(bytes);
}

bool is_object_hash(std::string_view hash)
{
    // Callers take the first two characters as the object's folder.
    return hash.size() >= 2 && core::is_hex_text(hash);
}

} // namespace orvane::minecraft
