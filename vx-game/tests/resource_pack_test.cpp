/*
 * Checks how texture pictures get from a folder on disk into the block atlas: finding and decoding
 * the files, scaling each to a 16 x 16 tile, and laying the tiles over the painted defaults. The
 * pictures are synthetic, with each pixel encoding its own source position and a mark for its
 * file, so one pixel read back tells which file was used and which source pixel was sampled. Files
 * are written to temporary folders, and the slot number in a pack is also the tile number in the
 * atlas.
 */
#include <orvane/tarrow/block_atlas.hpp>
#include <orvane/tarrow/resource_pack.hpp>

#include "png_writer.hpp"
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

namespace orvane::tarrow {
namespace {
namespace fs = std::filesystem;
using gamekit::Image;

// A picture whose every pixel tells where it came from: red = column, green = row, blue = `mark`.
Image marked(int width, int height, std::uint8_t mark, std::uint8_t alpha = 255)
{
    // Pixels are appended row by row as four bytes each, giving width * height * 4 bytes.
    // Coordinates above 255 wrap in the narrowing cast, so positions can be told apart only in
    // pictures up to 256 pixels a side.
    Image image { width, height, {} };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels.insert(image.pixels.end(), { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), mark, alpha });
        }
    }
    return image;
}

std::array<std::uint8_t, 4> at(Image const& image, int x, int y)
{
    // Byte offset of a row-major RGBA pixel: in a picture 16 wide, (3, 4) starts at (4 * 16 + 3) *
    // 4 = 268. The operands are widened first so that the product is not computed in int. Nothing
    // checks the range, so x and y must lie inside the picture.
    auto const i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return { image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3] };
}

void write_png(fs::path const& file, Image const& image)
{
    fs::create_directories(file.parent_path());
    auto const bytes = gamekit::encode_png(image);
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the file missing.
    ASSERT_TRUE(core::write_file_bytes(file, std::string_view(reinterpret_cast<char const*>(bytes.data()), bytes.size())).has_value());
}

std::string file_text(fs::path const& file)
{
    auto bytes = core::read_file_bytes(file);
    // A read failure becomes ordinary text, so a comparison fails with a readable message instead
    // of dereferencing an empty result.
    return bytes ? *bytes : std::string("(unreadable)");
}

TEST(LoadResourcePack, CreatesTheFolderAndItsReadmeOnce)
{
    testing::TempDir temp;
    auto const pack = load_resource_pack(temp.path());
    EXPECT_EQ(filled_slots(pack), 0U);
    auto const readme = temp.path() / "resourcepack" / "README.txt";
    // The whole text is pinned, so a change to the recognised names has to be made here as well.
    // The order of the names is also the slot order: grass_block_top is 0, bricks is 11.
    std::string const expected = "Voxmere resource pack\n"
                                 "=========================\n"
                                 "Drop 16x16 PNG files in this folder, or keep the usual resource pack layout:\n"
                                 "  assets/minecraft/textures/block/<name>.png\n"
                                 "\n"
                                 "Recognised names (first one wins):\n"
                                 "  grass_block_top.png   grass_block_side.png   dirt.png\n"
                                 "  stone.png             sand.png               water_still.png\n"
                                 "  oak_log_top.png       oak_log.png            oak_leaves.png\n"
                                 "  oak_planks.png        glass.png              bricks.png\n"
                                 "\n"
                                 "Short aliases also work: grass_top, grass_side, water, wood_top,\n"
                                 "wood_side, leaves, planks.\n"
                                 "\n"
                                 "Only the files you provide are read; no Minecraft assets are bundled with\n"
                                 "Voxmere. Animated textures use their first frame.\n";
    EXPECT_EQ(file_text(readme), expected);
    // A folder that holds only the README must paint the same atlas as no pack at all. This also
    // needs the painting to be repeatable, noise included.
    EXPECT_EQ(paint_atlas(pack), paint_atlas(ResourcePack {}));

    ASSERT_TRUE(core::write_file_bytes(readme, "my own notes").has_value());
    (void)load_resource_pack(temp.path());
    EXPECT_EQ(file_text(readme), "my own notes") << "an existing README is never overwritten";

    // A file where the pack folder should be: no pack, nothing written, no failure.
    testing::TempDir blocked;
    ASSERT_TRUE(core::write_file_bytes(blocked.path() / "resourcepack", "x").has_value());
    EXPECT_EQ(filled_slots(load_resource_pack(blocked.path())), 0U);
}

TEST(LoadResourcePack, TriesNameBeforeAliasAndThePackFolderBeforeAssets)
{
    testing::TempDir temp;
    auto const folder = temp.path() / "resourcepack";
    auto const assets = folder / "assets" / "minecraft" / "textures" / "block";
    // The marks 1 to 8 name the source file. Slot 0 has both its name and its alias in the same
    // folder; slot 1 has its alias in the pack folder but its name only under assets; slot 5 has
    // just an alias under assets, the last place tried.
    write_png(folder / "grass_block_top.png", marked(16, 16, 1));
    write_png(folder / "grass_top.png", marked(16, 16, 2));
    write_png(folder / "grass_side.png", marked(16, 16, 3));
    write_png(assets / "grass_block_side.png", marked(16, 16, 4));
    write_png(assets / "water.png", marked(16, 16, 5));
    // Named right but not a picture: the next candidate fills the slot.
    ASSERT_TRUE(core::write_file_bytes(folder / "stone.png", "not a png").has_value());
    write_png(assets / "stone.png", marked(16, 16, 6));
    // Corrupt and oversized pictures are refused.
    auto corrupt = gamekit::encode_png(marked(16, 16, 7));
    // A PNG ends with a 12-byte IEND chunk, so cutting 30 bytes also takes 18 from the chunk
    // before it. The start of the file stays intact, so looking at the signature alone would not
    // catch this.
    corrupt.resize(corrupt.size() - 30);
    ASSERT_TRUE(core::write_file_bytes(folder / "dirt.png", std::string_view(reinterpret_cast<char const*>(corrupt.data()), corrupt.size())).has_value());
    // One pixel over the limit in width, with a height of 1 to keep the picture small.
    write_png(folder / "sand.png", marked(gamekit::max_image_side + 1, 1, 8));
    // A folder with a texture's name is skipped too.
    fs::create_directories(folder / "bricks.png");

    auto const pack = load_resource_pack(temp.path());
    // Gives the blue byte of the first pixel, which is the mark of the file that filled the slot,
    // or -1 for an empty slot.
    auto const mark = [&](std::size_t slot) { return pack[slot] ? int { at(*pack[slot], 0, 0)[2] } : -1; };
    EXPECT_EQ(mark(0), 1) << "name before alias";
    EXPECT_EQ(mark(1), 4) << "for each name the pack folder, then the assets folder, before the alias";
    EXPECT_EQ(mark(5), 5);
    EXPECT_EQ(mark(3), 6);
    EXPECT_EQ(mark(2), -1);
    EXPECT_EQ(mark(4), -1);
    EXPECT_EQ(mark(11), -1);
    // Slots 0, 1, 3 and 5; the refused files leave theirs empty without spoiling the rest.
    EXPECT_EQ(filled_slots(pack), 4U);
}

TEST(ResampleToTile, TakesNearestPixels)
{
    struct Case {
        char const* what;
        Image image;
        int x, y;
        std::array<std::uint8_t, 4> expected;
    };
    // A source coordinate is the tile coordinate times the source side over 16, rounded down: for
    // 20 rows, row 15 reads 15 * 20 / 16 = 18. If the height is a multiple of the width, only the
    // first square frame counts, so row 15 of the 32 x 128 strip reads row 30, not 120.
    std::vector<Case> const cases {
        { "16 x 16 as it is", marked(16, 16, 1), 7, 9, { 7, 9, 1, 255 } },
        { "a 16 x 64 strip gives its first frame", marked(16, 64, 1), 15, 15, { 15, 15, 1, 255 } },
        { "16 x 20 is squeezed whole into 16 rows", marked(16, 20, 1), 3, 15, { 3, 18, 1, 255 } },
        { "16 x 20, row 4", marked(16, 20, 1), 3, 4, { 3, 5, 1, 255 } },
        { "8 x 8 doubles its pixels", marked(8, 8, 1), 13, 6, { 6, 3, 1, 255 } },
        { "32 x 32 is scaled whole, not cut to its top 16 rows", marked(32, 32, 1), 5, 5, { 10, 10, 1, 255 } },
        { "a 32 x 128 strip gives its first 32 x 32 frame", marked(32, 128, 1), 15, 15, { 30, 30, 1, 255 } },
        { "an 8 x 16 strip gives its first 8 x 8 frame", marked(8, 16, 1), 15, 15, { 7, 7, 1, 255 } },
        { "alpha is kept", marked(16, 16, 1, 77), 0, 0, { 0, 0, 1, 77 } },
        { "1 x 1 fills the tile", marked(1, 1, 9), 15, 15, { 0, 0, 9, 255 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const tile = resample_to_tile(c.image);
        ASSERT_EQ(tile.width, 16);
        ASSERT_EQ(tile.height, 16);
        EXPECT_EQ(at(tile, c.x, c.y), c.expected);
    }
}

TEST(PaintAtlas, PaintsTheTilePatterns)
{
    auto const atlas = paint_atlas({});
    ASSERT_EQ(atlas.width, 64);
    ASSERT_EQ(atlas.height, 64);
    // Tiles lie four to a row, 16 pixels a side: tile 10 starts at (32, 32) and tile 7 at (48,
    // 16).
    auto const tile_pixel = [&](int tile, int column, int row) { return at(atlas, (tile % 4) * 16 + column, (tile / 4) * 16 + row); };
    for (std::size_t i = 3; i < atlas.pixels.size(); i += 4)
        ASSERT_EQ(atlas.pixels[i], 255) << "every painted pixel is opaque";
    // Glass: fixed colours, no noise, a darker border.
    EXPECT_EQ(tile_pixel(10, 5, 5), (std::array<std::uint8_t, 4> { 209, 233, 241, 255 }));
    EXPECT_EQ(tile_pixel(10, 0, 7), (std::array<std::uint8_t, 4> { 184, 213, 223, 255 }));
    EXPECT_EQ(tile_pixel(10, 15, 15), tile_pixel(10, 0, 7));
    // Bark: dark columns 0, 5, 10, 15. Planks: dark rows 0, 4, 8, 12.
    for (int line = 0; line < 16; ++line) {
        // Summed over the whole column so that noise in single pixels evens out; the limit stands
        // for a mean red of 100.
        int red = 0;
        for (int row = 0; row < 16; ++row)
            red += tile_pixel(7, line, row)[0];
        EXPECT_EQ(red < 100 * 16, line % 5 == 0) << "bark column " << line;
        bool const seam = line % 4 == 0;
        EXPECT_EQ(tile_pixel(9, 6, line)[0] < 160, seam) << "planks row " << line;
    }
    // Grass side: grass on top of every column, dirt at the bottom.
    for (int column = 0; column < 16; ++column) {
        // Green above red marks grass, red above green marks dirt. The row where one turns into
        // the other is left open.
        EXPECT_GT(tile_pixel(1, column, 0)[1], tile_pixel(1, column, 0)[0]);
        EXPECT_LT(tile_pixel(1, column, 15)[1], tile_pixel(1, column, 15)[0]);
    }
}

TEST(ApplyPackTextures, ReplacesOnlyFilledSlotsAlphaIncluded)
{
    ResourcePack pack;
    pack[11] = marked(16, 16, 42, 10);
    auto const painted = paint_atlas({});
    auto const atlas = paint_atlas(pack);
    // Tile 11 starts at x = 3 * 16 and y = 2 * 16. The alpha of 10 arrives unchanged, so the tile
    // is copied over the painted one and not blended with it.
    EXPECT_EQ(at(atlas, 48 + 3, 32 + 4), (std::array<std::uint8_t, 4> { 3, 4, 42, 10 }));
    // Everything outside tile 11 stays painted; tiles 12 to 15 have no slot at all.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (!(x >= 48 && y >= 32 && y < 48)) {
                ASSERT_EQ(at(atlas, x, y), at(painted, x, y));
            }
        }
    }
}

} // namespace
} // namespace orvane::tarrow
