/*
 * Checks the dense grid against the column garden it is built from, and then its reads, edits and
 * validation. Most cases start from a fresh default grid and change a few cells, using raw indices
 * where a state cannot be reached through an edit. Refusal sentences are compared word for word,
 * so rewording one in the code means changing it here as well.
 */
#include <orvane/vx_world/voxels.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace orvane::vx_world;

namespace {

TEST(DefaultGardenGrid, HasAFullFoundationLowStacksAndTheSameBytesEveryTime)
{
    auto const grid = fill_garden_grid();
    ASSERT_EQ(grid.version, 1);
    ASSERT_EQ(grid.blocks.size(), 2890U);
    for (std::size_t i = 0; i < 289; ++i)
        EXPECT_NE(grid.blocks[i], empty_cell) << "foundation cell " << i;
    // Generated stacks hold at most 6 blocks and fill y 0 to 5, so everything from index 1734 on
    // must be empty.
    for (std::size_t i = 6 * 289; i < grid.blocks.size(); ++i)
        EXPECT_EQ(grid.blocks[i], empty_cell) << "cell " << i << " lies above y 5";
    // Id 3, clay, is left out because the generator never places it.
    for (auto const cell : grid.blocks)
        EXPECT_TRUE(cell == 0 || cell == 1 || cell == 2 || cell == 4 || cell == empty_cell) << int(cell);
    EXPECT_EQ(fill_garden_grid().blocks, grid.blocks);
    EXPECT_FALSE(validate_voxels(grid));

    // The launcher's columns, cell for cell, bottom first.
    auto const garden = generate_garden(6173);
    // Tile (3, 8) has unequal coordinates, so swapped axes would read another stack. The loop runs
    // to 10 to cover the empty cells above it too.
    auto const& stack = garden.columns[8 * 17 + 3];
    for (std::size_t k = 0; k < 10; ++k) {
        auto const expected = k < stack.size() ? static_cast<std::uint8_t>(stack[k]) : empty_cell;
        EXPECT_EQ(garden_block_at(grid, { 3, static_cast<int>(k), 8 }), expected) << k;
    }
}

TEST(GardenBlockAt, ReadsInsideAndAnswersEmptyOutside)
{
    auto grid = fill_garden_grid();
    // Index 2889 is 9 * 289 + 16 * 17 + 16, the far top corner read on the next line.
    grid.blocks[2889] = 3;
    EXPECT_EQ(garden_block_at(grid, { 16, 9, 16 }), 3);
    // Without its own bound, x = 17 would land on index 17, the filled foundation cell (0, 0, 1),
    // so a missing check would show.
    for (auto const cell : { CellPos { 17, 0, 0 }, CellPos { 0, 10, 0 }, CellPos { 0, 0, 17 }, CellPos { -1, 0, 0 },
                             CellPos { 0, -1, 0 } })
        EXPECT_EQ(garden_block_at(grid, cell), empty_cell) << cell.x << "," << cell.y << "," << cell.z;
    // The position is inside the garden, but 300 bytes do not reach index 2889; the read must
    // answer empty and not run past the end.
    Voxels const short_grid { 1, std::vector<std::uint8_t>(300, 0) };
    EXPECT_EQ(garden_block_at(short_grid, { 16, 9, 16 }), empty_cell);
}

TEST(SetGardenBlock, RefusesInOrderAndLeavesTheGridAlone)
{
    struct Case {
        CellPos cell;
        std::uint8_t value;
        std::string_view message;
    };
    // The second case is both on the foundation layer and outside, and the foundation sentence
    // wins. Cell (8, 1, 8) is occupied because the centre stack is 6 high.
    Case const cases[] = {
        { { 3, 0, 3 }, empty_cell, "The foundation stays in place." },
        { { 40, 0, 40 }, 2, "The foundation stays in place." },
        { { 3, 10, 3 }, 2, "This position is outside the garden." },
        { { -1, 3, 3 }, empty_cell, "This position is outside the garden." },
        { { 8, 1, 8 }, 2, "This position already contains a block." },
    };
    for (auto const& c : cases) {
        auto grid = fill_garden_grid();
        auto const before = grid;
        EXPECT_EQ(set_garden_block(grid, c.cell, c.value), std::optional(c.message)) << c.message;
        EXPECT_EQ(grid, before);
    }
}

TEST(SetGardenBlock, PlacesFloatingBlocksAndRemovesTwice)
{
    auto grid = fill_garden_grid();
    // The cell below the target is empty, so the placement that follows proves a block needs no
    // support.
    ASSERT_EQ(garden_block_at(grid, { 2, 6, 2 }), empty_cell);
    EXPECT_FALSE(set_garden_block(grid, { 2, 7, 2 }, 3));
    EXPECT_EQ(garden_block_at(grid, { 2, 7, 2 }), 3);
    EXPECT_EQ(set_garden_block(grid, { 2, 7, 2 }, 2), std::optional<std::string_view>("This position already contains a block."));
    EXPECT_FALSE(set_garden_block(grid, { 2, 7, 2 }, empty_cell));
    // Emptying a cell twice is no error, and the grid ends up equal to a fresh one.
    EXPECT_FALSE(set_garden_block(grid, { 2, 7, 2 }, empty_cell));
    EXPECT_EQ(grid, fill_garden_grid());
}

TEST(ValidateVoxels, NamesTheFirstBrokenRule)
{
    auto hole = fill_garden_grid();
    // Index 200 is below 289, so this makes a gap in the foundation.
    hole.blocks[200] = empty_cell;
    auto old_and_short = fill_garden_grid();
    // Breaks the version and the size together, to show that the version is reported first.
    old_and_short.version = 0;
    old_and_short.blocks.pop_back();
    auto long_grid = fill_garden_grid();
    long_grid.blocks.push_back(empty_cell);
    auto floating = fill_garden_grid();
    // Cell (0, 1, 0) is empty while (0, 9, 0) is filled: a floating block above an intact
    // foundation is valid.
    floating.blocks[289] = empty_cell;
    floating.blocks[9 * 289] = 4;
    struct Case {
        Voxels grid;
        std::optional<std::string_view> message;
    };
    Case const cases[] = {
        { hole, "The world dimensions or foundation are invalid." },
        { old_and_short, "Unsupported Voxmere save version." },
        { long_grid, "The world dimensions or foundation are invalid." },
        { floating, std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(validate_voxels(c.grid), c.message);
}

} // namespace
