/*
 * Checks the block functions against hand-worked values: item names by id, the split of world
 * coordinates into chunk and local cell, and the properties of single blocks. The tests share no
 * state, so they can run in any order. Ids outside the known range are tried too, because they
 * must give a fallback value.
 */
#include <orvane/tarrow/blocks.hpp>

#include <gtest/gtest.h>

#include <array>

namespace orvane::tarrow {
namespace {

TEST(ItemNames, NamesEachIdInOrderAndUnknownIdsAsBeef)
{
    std::array<Block, 4> const ids { 2, 11, 12, 200 };
    auto const names = item_names(ids);
    ASSERT_EQ(names.size(), 4U);
    EXPECT_EQ(names[0], "Dirt");
    EXPECT_EQ(names[1], "Apple");
    EXPECT_EQ(names[2], "Beef");
    EXPECT_EQ(names[3], "Beef");
    std::array<Block, 1> const air { 0 };
    EXPECT_EQ(item_names(air).front(), "Air");
}

TEST(ChunkLayout, PlacesWorldCellsByFloorDivision)
{
    struct Case {
        std::int32_t coordinate;
        std::int32_t chunk;
        int local;
    };
    // Negative coordinates need division that rounds down: -17 = -2 * 16 + 15, where plain C++
    // division would give chunk -1 and remainder -1.
    for (auto const& [coordinate, chunk, local] :
         { Case { -1, -1, 15 }, Case { 16, 1, 0 }, Case { 0, 0, 0 }, Case { -16, -1, 0 }, Case { -17, -2, 15 },
           Case { 31, 1, 15 }, Case { INT32_MIN, -134217728, 0 }, Case { INT32_MAX, 134217727, 15 } }) {
        SCOPED_TRACE(coordinate);
        EXPECT_EQ(chunk_of(coordinate), chunk);
        EXPECT_EQ(local_of(coordinate), local);
    }
    // x varies fastest, then z, then y, so the last cell is 95 * 256 + 15 * 16 + 15 = 24,575.
    EXPECT_EQ(chunk_index(15, 95, 15), chunk_cells - 1);
    EXPECT_EQ(chunk_index(1, 2, 3), 2U * 256 + 3 * 16 + 1);
}

TEST(BlockProperties, MatchTheBlockTable)
{
    // solid, see-through, darkens corners, transparent pass
    struct Case {
        Block block;
        bool solid, see_through, darkens, transparent;
    };
    for (auto const c : { Case { blocks::air, false, true, false, false }, Case { blocks::grass, true, false, true, false },
                          Case { blocks::water, false, true, false, true }, Case { blocks::leaves, true, false, true, false },
                          Case { blocks::glass, true, true, false, true }, Case { blocks::bricks, true, false, true, false } }) {
        SCOPED_TRACE(int { c.block });
        EXPECT_EQ(is_solid(c.block), c.solid);
        EXPECT_EQ(is_see_through(c.block), c.see_through);
        EXPECT_EQ(darkens_corners(c.block), c.darkens);
        EXPECT_EQ(is_transparent_pass(c.block), c.transparent);
    }
    // 11 names an item (Apple) but not a block, so as a block it reads as Air.
    EXPECT_EQ(known_block(11), blocks::air);
    EXPECT_EQ(known_block(255), blocks::air);
    EXPECT_EQ(known_block(10), blocks::bricks);
}

} // namespace
} // namespace orvane::tarrow
