// The world's drawing path on a real X server (Xvfb with Mesa): the atlas texture, its tiles on screen and the
// chunk meshes seen through the camera.
#include "png_writer.hpp"

#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/world.hpp>
#include <orvane/tarrow/world_draw.hpp>

#include <orvane/gamekit/texture.hpp>
#include <orvane/gamekit/window.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::tarrow {
namespace {

// Pixel (x, y) with its alpha, counted from the first stored row. The same lookup serves the
// painted atlas and the pixels read back from the screen, which lets the two be compared directly.
std::array<std::uint8_t, 4> at(gamekit::Image const& image, int x, int y)
{
    auto const i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return { image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3] };
}

gamekit::Window open_window(int width, int height)
{
    // No multisampling: tile edges are compared pixel for pixel.
    auto window = gamekit::Window::open({ .title = "tarrow draw", .width = width, .height = height, .samples = 0,
                                          .max_batch_vertices = 60'000, .max_batch_indices = 90'000 });
    if (!window) {
        ADD_FAILURE() << window.error().message();
        std::abort();
    }
    return std::move(*window);
}

TEST(DrawAtlasTile, ShowsTheTileTexelForTexel)
{
    auto window = open_window(64, 32);
    auto& renderer = window.renderer();
    ResourcePack pack;
    gamekit::Image marked { 16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 0) };
    // Each texel's red value is its own index. The 16 x 16 = 256 texels just fit a byte, so every
    // value is unique and a shifted or mirrored tile is noticed. Alpha is 255 to make the tile
    // opaque.
    for (std::size_t i = 0; i < marked.pixels.size(); i += 4) {
        marked.pixels[i] = static_cast<std::uint8_t>(i / 4);
        marked.pixels[i + 3] = 255;
    }
    pack[11] = marked;
    auto atlas = build_default_atlas(pack);
    ASSERT_TRUE(atlas.has_value()) << atlas.error().message();
    renderer.clear({ 0, 0, 0, 1 });
    // Tile 10 is drawn at 16 pixels, one per texel, and tile 11 beside it at 32, two per texel.
    // The first shows wrong texture coordinates, the second wrong filtering.
    draw_atlas_tile(renderer, **atlas, 10, 0, 0, 16, { 1, 1, 1, 1 });
    draw_atlas_tile(renderer, **atlas, 11, 16, 0, 32, { 1, 1, 1, 1 });
    // The atlas painted in memory from the same pack is the reference for what the graphics side
    // shows.
    auto const painted = paint_atlas(pack);
    auto const image = renderer.read_pixels();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The atlas has four tiles of 16 texels per row, so tile 10 is at column 2, row 2, and
            // starts at (32, 32).
            auto expected = at(painted, 32 + x, 32 + y); // Tile 10.
            auto got = at(image, x, y);
            ASSERT_EQ((std::array { got[0], got[1], got[2] }), (std::array { expected[0], expected[1], expected[2] })) << x << "," << y;
        }
    }
    // Tile 11 from the pack, doubled with nearest-neighbour filtering: screen pixel (16 + 2x, 2y) is texel (x, y).
    EXPECT_EQ(at(image, 16 + 2 * 5, 2 * 3)[0], 3 * 16 + 5);
    // The opposite corner of the same 2 x 2 block, pixel (27, 7), must also read 53. Blending with
    // a neighbouring texel would change the value.
    EXPECT_EQ(at(image, 16 + 2 * 5 + 1, 2 * 3 + 1)[0], 3 * 16 + 5);
}

TEST(DrawWorld, DrawsTheStreamedTerrainThroughTheCamera)
{
    auto window = open_window(160, 120);
    auto& renderer = window.renderer();
    auto world = world_from_save(0, {});
    auto atlas = build_default_atlas({});
    ASSERT_TRUE(atlas.has_value());
    world.atlas = *atlas;
    // A disc of radius 3 holds 29 chunks, so a budget of 50 is more than enough to mesh them all
    // in this single call.
    stream_chunks(world, 0, 0, 50); // Every chunk within three of the spawn chunk.
    auto const spawn = find_spawn(world);

    renderer.clear({ 1, 0, 1, 1 }); // A colour no block has.
    gamekit::Camera3D camera;
    camera.position = spawn + glm::vec3(0, 20, 0);
    camera.target = spawn;
    // The camera looks straight down, so its up vector cannot be the y axis; -z takes its place.
    camera.up = { 0, 0, -1 };
    renderer.begin_3d(camera);
    draw_world(renderer, world);
    renderer.end_3d();
    // Flushed before the draw calls are counted, so that a batch still waiting is included.
    renderer.flush();
    std::size_t meshes = 0;
    for (auto const& [position, chunk] : world.chunks)
        meshes += chunk.opaque_meshes.size() + chunk.transparent_meshes.size();
    EXPECT_GT(meshes, 0U);
    EXPECT_LE(renderer.draw_calls(), meshes) << "meshes sharing the atlas share draw calls";
    auto const image = renderer.read_pixels();
    // Set this variable to a file path to keep the picture for inspection. It has no part in the
    // result: a file that cannot be opened is simply skipped.
    if (char const* keep = std::getenv("ORVANE_TARROW_SCREENSHOT")) {
        auto const png = gamekit::encode_png(image);
        std::FILE* file = std::fopen(keep, "wb");
        if (file != nullptr) {
            (void)std::fwrite(png.data(), 1, png.size(), file);
            std::fclose(file);
        }
    }
    int background = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Only exact magenta counts as background, so a single gap in the ground gives a count
        // above zero.
        if (image.pixels[i] == 255 && image.pixels[i + 1] == 0 && image.pixels[i + 2] == 255)
            ++background;
    }
    EXPECT_EQ(background, 0) << "looking straight down at the ground, every pixel shows terrain";
    // Pixel (80, 60) is the middle of the 160 x 120 view, where the camera's target, the spawn
    // point, appears.
    auto const centre = at(image, 80, 60);
    EXPECT_GT(centre[1], centre[2]) << "the spawn column is grass or sand: more green than blue";
}

} // namespace
} // namespace orvane::tarrow
