/*
 * Parses a JSON array from the Adoptium catalogue into a list of AssetEntry values.
 */
#include <orvane/minecraft/java_catalogue.hpp>

namespace orvane::minecraft {

Result<std::vector<AssetEntry>> parse_adoptium_assets(std::string_view bytes)
{
    return json::read_json<std::vector<AssetEntry>>(bytes);
}

} // namespace orvane::minecraft
