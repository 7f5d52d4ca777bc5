/*
 * Paints the block textures from a hash, lets a resource pack replace single tiles and turns the
 * result into one texture. build_default_atlas drives it: paint_atlas fills a 4 x 4 grid of tiles
 * pixel by pixel and then calls apply_pack_textures, so pack pixels land on top and a slot without
 * a usable picture keeps its painted tile. Tile n sits in column n % 4 and row n / 4; painting,
 * pack copying and draw_atlas_tile must agree on that.
 */
#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/terrain.hpp>

#include <orvane/gamekit/renderer.hpp>
#include <orvane/gamekit/texture.hpp>

#include <algorithm>
#include <cmath>

namespace orvane::tarrow {
namespace {

struct Rgb {
    float r, g, b;
};

struct Shaded {
    float s;
    Rgb color;
};

float pixel_hash(int k, int j, std::uint32_t salt)
{
    return hash_unit(static_cast<std::uint32_t>(k) * 0x85EBCA6BU + static_cast<std::uint32_t>(j) * 0xC2B2AE35U + salt);
}

// The shade and colour of pixel (column k, row j) of tile i, whose noise is n.
Shaded tile_pixel(int i, int j, int k, float n)
{
    switch (i) {
    case 0:
        return { 0.88F + 0.24F * n, { 106, 170, 80 } };
    case 1: {
        // The hash leaves out the row j, so a column keeps one fringe depth from top to bottom: a
        // hash below 0.5 gives 3 grass rows, one from 0.5 to below 1 gives 4.
        int const grass_rows = 3 + static_cast<int>(2.0F * hash_unit(static_cast<std::uint32_t>(k) * 0x85EBCA6BU + 0x96AF9CA5U));
        if (j < grass_rows)
            return { 0.85F + 0.20F * n, { 106, 170, 80 } };
        return { 0.82F + 0.26F * n, { 134, 96, 67 } };
    }
    case 2:
        return { 0.82F + 0.26F * n, { 134, 96, 67 } };
    case 3:
        // The extra salt keeps the dark specks independent of the noise n, which already sets the
        // shade.
        if (pixel_hash(k, j, 0x8FF34781U) < 0.08F)
            return { 0.90F + 0.16F * n, { 98, 98, 104 } };
        return { 0.90F + 0.16F * n, { 132, 132, 138 } };
    case 4:
        return { 0.94F + 0.08F * n, { 220, 208, 164 } };
    case 5:
        if (j % 8 == 0)
            return { 0.97F + 0.05F * n, { 74, 136, 214 } };
        return { 0.97F + 0.05F * n, { 48, 108, 190 } };
    case 6: {
        // Distance from the tile's centre, cut to a whole number: pixel (7, 7) is 0.7 away, so
        // ring 0 and dark; corner (0, 0) is 10.6 away, so ring 10 and light.
        auto const ring = static_cast<int>(std::hypot(static_cast<float>(k) - 7.5F, static_cast<float>(j) - 7.5F));
        if (ring % 3 == 0)
            return { 0.94F + 0.08F * n, { 140, 106, 62 } };
        return { 0.94F + 0.08F * n, { 172, 136, 84 } };
    }
    case 7:
        if (k % 5 == 0)
            return { 0.86F + 0.22F * n, { 92, 68, 42 } };
        return { 0.86F + 0.22F * n, { 116, 88, 54 } };
    case 8:
        if (pixel_hash(k, j, 0x56E27EA1U) < 0.22F)
            return { 0.82F + 0.30F * n, { 44, 92, 34 } };
        return { 0.82F + 0.30F * n, { 64, 128, 48 } };
    case 9:
        if (j % 4 == 0)
            return { 0.94F + 0.10F * n, { 140, 106, 64 } };
        return { 0.94F + 0.10F * n, { 180, 140, 90 } };
    case 11:
        // Each fourth row is mortar, and the upright joints shift by 4 columns between courses:
        // rows 0 to 2 have them at k = 0 and 8, rows 4 to 6 at k = 4 and 12.
        if (j % 4 == 3 || ((j & 4) + k) % 8 == 0)
            return { 0.93F + 0.12F * n, { 196, 190, 182 } };
        return { 0.93F + 0.12F * n, { 166, 84, 64 } };
    default:
        return { 0.90F + 0.16F * n, { 132, 132, 138 } };
    }
}

float channel(float value, float s)
{
    return std::min(255.0F, value * s) / 255.0F;
}

} // namespace

gamekit::Image paint_atlas(ResourcePack const& pack)
{
    auto atlas = gamekit::make_image(atlas_side, atlas_side, { 1, 1, 1, 1 });
    for (int i = 0; i < 16; ++i) {
        int const origin_x = (i % 4) * tile_side;
        int const origin_y = (i / 4) * tile_side;
        for (int j = 0; j < tile_side; ++j) {
            for (int k = 0; k < tile_side; ++k) {
                float const n = hash_unit(static_cast<std::uint32_t>(i + 1) * 0x9E3779B9U + static_cast<std::uint32_t>(j) * 0xC2B2AE35U
                                          + static_cast<std::uint32_t>(k) * 0x85EBCA6BU);
                gamekit::ColorF color;
                if (i == 10) {
                    bool const border = j == 0 || j == 15 || k == 0 || k == 15;
                    Rgb const rgb = border ? Rgb { 188, 218, 228 } : Rgb { 214, 238, 246 };
                    // The blue values are 228 and 246 times 0.98 over 255, already worked out.
                    // Alpha stays 1, because glass in the world gets its translucency from
                    // block_alpha.
                    color = { channel(rgb.r, 0.98F), channel(rgb.g, 0.98F), border ? 0.8762353F : 0.9454118F, 1 };
                } else {
                    auto const [s, rgb] = tile_pixel(i, j, k, n);
                    color = { channel(rgb.r, s), channel(rgb.g, s), channel(rgb.b, s), 1 };
                }
                gamekit::set_pixel(atlas, origin_x + k, origin_y + j, color);
            }
        }
    }
    apply_pack_textures(pack, atlas);
    return atlas;
}

void apply_pack_textures(ResourcePack const& pack, gamekit::Image& atlas)
{
    for (std::size_t n = 0; n < pack.size(); ++n) {
        // Nothing is scaled: the row copies below read exactly tile_side rows of tile_side pixels,
        // so a picture of another size is skipped.
        if (!pack[n] || pack[n]->width != tile_side || pack[n]->height != tile_side)
            continue;
        auto const origin_x = static_cast<std::size_t>(n % 4) * tile_side;
        auto const origin_y = static_cast<std::size_t>(n / 4) * tile_side;
        for (std::size_t y = 0; y < tile_side; ++y) {
            auto const from = pack[n]->pixels.begin() + static_cast<std::ptrdiff_t>(y * tile_side * 4);
            // Offset in channel values, four to a pixel. For slot 5 and row 2 the origin is (16,
            // 16), which gives (18 * 64 + 16) * 4 = 4672.
            auto const to = atlas.pixels.begin()
                + static_cast<std::ptrdiff_t>(((origin_y + y) * atlas_side + origin_x) * 4);
            std::copy_n(from, tile_side * 4, to);
        }
    }
}

Result<std::shared_ptr<gamekit::Texture>> build_default_atlas(ResourcePack const& pack)
{
    auto texture = ORVANE_TRY(gamekit::Texture::from_image(paint_atlas(pack)));
    texture->set_filter(gamekit::TextureFilter::Nearest);
    return texture;
}

void draw_atlas_tile(gamekit::Renderer& renderer, gamekit::Texture const& atlas, int tile, float x, float y, float size,
                     gamekit::ColorF tint)
{
    gamekit::Rect const source { static_cast<float>((tile & 3) * tile_side), static_cast<float>((tile >> 2) * tile_side),
                                 static_cast<float>(tile_side), static_cast<float>(tile_side) };
    renderer.draw_texture(atlas, source, { x, y, size, size }, tint);
}

} // namespace orvane::tarrow
