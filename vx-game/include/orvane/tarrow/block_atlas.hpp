// The 64 x 64 block atlas of sixteen 16 x 16 tiles: painted by the game from fixed colours and a per-pixel hash,
// with the tiles a resource pack provides laid over it. Game thread.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/gamekit/image.hpp>
#include <orvane/tarrow/resource_pack.hpp>

#include <memory>

namespace orvane::gamekit {
class Renderer;
class Texture;
} // namespace orvane::gamekit

namespace orvane::tarrow {

inline constexpr int atlas_side = 64;
inline constexpr int tile_side = 16;

// The painted atlas with the pack's tiles applied. Pure; any thread.
[[nodiscard]] gamekit::Image paint_atlas(ResourcePack const& pack);
// Copies each filled slot over its tile, alpha included.
void apply_pack_textures(ResourcePack const& pack, gamekit::Image& atlas);
// The atlas as a texture with nearest-neighbour filtering, shared with every mesh. Needs the window's context.
[[nodiscard]] Result<std::shared_ptr<gamekit::Texture>> build_default_atlas(ResourcePack const& pack);
// Draws tile `tile` as a size x size square with its top-left corner at (x, y), tinted.
void draw_atlas_tile(gamekit::Renderer& renderer, gamekit::Texture const& atlas, int tile, float x, float y, float size,
                     gamekit::ColorF tint);

} // namespace orvane::tarrow
