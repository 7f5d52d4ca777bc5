/*
 * Pins terrain generation at three levels: the hash and noise functions against exact values, one
 * known row of surface heights, and the layer and tree rules over whole chunks. The tests find the
 * ground again from the finished blocks and compare it with what surface_height computes for the
 * same world column, so the two must stay in step. Generation must depend on nothing but chunk
 * position and seed. A change to the hash constants or the noise alters the terrain and shows up
 * here first.
 */
#include <orvane/tarrow/terrain.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace orvane::tarrow {
namespace {

// The height of a generated column: the top cell that is ground (trees and water are not).
int ground_height(Chunk const& chunk, int x, int z)
{
    // Scanning from the top makes the first match the surface. Wood, leaves, water and air are
    // passed over, and a column without any ground gives -1.
    for (int y = world_height - 1; y >= 0; --y) {
        Block const b = chunk[chunk_index(x, y, z)];
        if (b == blocks::stone || b == blocks::dirt || b == blocks::sand || b == blocks::grass)
            return y;
    }
    return -1;
}

TEST(TerrainHash, MatchesTheKnownValues)
{
    EXPECT_EQ(hash_finish(1), 0xED345605U);
    // The unit value is the low 16 bits of the hash over 65535: 0xED345605 ends in 0x5605, which
    // is 22021.
    EXPECT_EQ(hash_unit(1), 22021.0F / 65535.0F);
    EXPECT_EQ(hash_unit(0), 0.0F);
    // At integer points the noise is the lattice value itself.
    EXPECT_EQ(value_noise(0.0F, 0.0F, 0), hash_unit(0));
    // Casting -2 to unsigned gives 4294967294, so the multiplication wraps modulo 2^32 instead of
    // overflowing a signed integer. Exact equality is fair here because integer points need no
    // blending.
    EXPECT_EQ(value_noise(3.0F, -2.0F, 77), hash_unit(77U ^ (3U * 668265261U) ^ (static_cast<std::uint32_t>(-2) * 374761393U)));
    float const between = value_noise(0.5F, 0.25F, 9);
    EXPECT_GE(between, 0.0F);
    EXPECT_LE(between, 1.0F);
    // Not-a-number and huge inputs saturate instead of overflowing.
    EXPECT_TRUE(std::isfinite(value_noise(1e30F, -1e30F, 5)));
}

TEST(GenerateChunk, SeedZeroGivesTheKnownHeights)
{
    // In chunk (0, 0) local and world coordinates are the same, so one x serves both the height
    // function and the block lookup.
    auto const chunk = generate_chunk(0, 0, 0);
    std::array<int, 8> const expected { 32, 32, 32, 32, 32, 32, 33, 33 };
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(surface_height(x, 0, 0), expected[static_cast<std::size_t>(x)]);
        EXPECT_EQ(ground_height(*chunk, x, 0), expected[static_cast<std::size_t>(x)]);
    }
}

TEST(GenerateChunk, IsByteIdenticalForTheSameInput)
{
    for (auto const& [cx, cz, seed] : { std::tuple { 0, 0, 0U }, std::tuple { -3, 7, 4294967295U }, std::tuple { 120, -45, 12345U } }) {
        EXPECT_EQ(*generate_chunk(cx, cz, seed), *generate_chunk(cx, cz, seed));
    }
    // Without this check, a generator that ignored its seed would pass the comparisons above.
    EXPECT_NE(*generate_chunk(0, 0, 1), *generate_chunk(0, 0, 2));
}

// The column rules and the tree rules over many chunks, so beaches, sea floors and trees all occur.
TEST(GenerateChunk, FollowsTheColumnAndTreeRules)
{
    // These counters show that the rules for trees and beaches were really exercised; with none
    // found, those checks would pass without testing anything.
    int trees = 0;
    int sand_columns = 0;
    // Three seeds times 9 x 9 chunks make 243 chunks, or 62208 columns. The loops use ASSERT so
    // that the first broken rule ends the test instead of flooding the output.
    for (std::uint32_t seed : { 0U, 7U, 99U }) {
        for (int cx = -4; cx <= 4; ++cx) {
            for (int cz = -4; cz <= 4; ++cz) {
                auto const chunk = generate_chunk(cx, cz, seed);
                auto const at = [&](int x, int y, int z) { return (*chunk)[chunk_index(x, y, z)]; };
                for (int z = 0; z < 16; ++z) {
                    for (int x = 0; x < 16; ++x) {
                        int const h = ground_height(*chunk, x, z);
                        // Local coordinates turn into world ones by adding 16 per chunk, also for
                        // negative chunks: chunk -1, local 15 is world -1.
                        ASSERT_EQ(h, surface_height(cx * 16 + x, cz * 16 + z, seed));
                        // A height of at least 6 keeps the three dirt layers, h - 3 to h - 1,
                        // clear of the stone at y = 0. The upper limit of 80 leaves room above for
                        // a tree.
                        ASSERT_GE(h, 6);
                        ASSERT_LE(h, 80);
                        ASSERT_EQ(at(x, 0, z), blocks::stone);
                        ASSERT_EQ(at(x, h, z), h < 36 ? blocks::sand : blocks::grass);
                        sand_columns += h < 36 ? 1 : 0;
                        for (int y = h - 3; y < h; ++y)
                            ASSERT_EQ(at(x, y, z), blocks::dirt);
                        for (int y = 1; y < h - 3; ++y)
                            ASSERT_EQ(at(x, y, z), blocks::stone);
                        // Water fills up to y = 34. A column of height 32 has it at 33 and 34;
                        // from height 34 on the loop has nothing to check.
                        for (int y = h + 1; y <= 34; ++y)
                            ASSERT_EQ(at(x, y, z), blocks::water) << h;
                        // Trunks keep two cells away from the chunk border, so a crown of radius 2
                        // stays inside: a trunk at x = 2 reaches 0 to 4, one at 13 reaches 11 to
                        // 15.
                        bool const edge = x < 2 || x > 13 || z < 2 || z > 13;
                        bool const trunk = at(x, h + 1, z) == blocks::wood;
                        if (trunk) {
                            ++trees;
                            ASSERT_FALSE(edge);
                            ASSERT_EQ(at(x, h, z), blocks::grass);
                        }
                        for (int y = h + 1; y < world_height; ++y) {
                            if (at(x, y, z) == blocks::wood) {
                                ASSERT_TRUE(trunk) << "wood away from a trunk base";
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(trees, 0);
    EXPECT_GT(sand_columns, 0);
}

// A trunk stands on grass, is 4 or 5 long, and wears a crown of 20 + 20 + 8 + 9 cells where there was air.
TEST(GenerateChunk, TreesHaveTheirShape)
{
    bool checked = false;
    for (int cx = 0; cx < 8 && !checked; ++cx) {
        auto const chunk = generate_chunk(cx, 3, 0);
        auto const at = [&](int x, int y, int z) { return (*chunk)[chunk_index(x, y, z)]; };
        // Between 4 and 11, the lookups at x + 2 and z + 2 below reach at most 13 and stay in the
        // chunk. The search ends with the first tree it finds.
        for (int z = 4; z <= 11 && !checked; ++z) {
            for (int x = 4; x <= 11 && !checked; ++x) {
                int const h = ground_height(*chunk, x, z);
                if (at(x, h + 1, z) != blocks::wood)
                    continue;
                int length = 0;
                while (at(x, h + 1 + length, z) == blocks::wood)
                    ++length;
                ASSERT_TRUE(length == 4 || length == 5);
                // The top is the last wood cell. With ground at 40 and length 4, the trunk fills
                // 41 to 44: leaves sit at 45, the wide layer's corner is tested at 43 and the
                // narrow layer at 44.
                int const top = h + length;
                EXPECT_EQ(at(x, top + 1, z), blocks::leaves);
                EXPECT_EQ(at(x + 2, top - 1, z + 2), blocks::air) << "the corners of the wide layers stay open";
                EXPECT_EQ(at(x + 2, top, z), blocks::air) << "the narrow layers have radius 1";
                checked = true;
            }
        }
    }
    EXPECT_TRUE(checked) << "no tree away from other crowns in the sampled chunks";
}

} // namespace
} // namespace orvane::tarrow
