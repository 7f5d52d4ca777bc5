#include <orvane/minecraft/asset_index.hpp>

namespace orvane::minecraft {

Result<AssetIndex> parse_asset_index(std::string_view bytes)
{
    return json::read_json<AssetIndex>(bytes);
}

} // namespace orvane::minecraft
