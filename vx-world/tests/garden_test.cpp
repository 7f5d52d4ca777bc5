/*
 * Pins the generator's exact output for known seeds and the order in which edits and checks
 * refuse. The generator tests compare counts, rows and single stacks with fixed numbers, so a
 * change to the noise, the caps or the choice of top block shows up here. The edit and validation
 * tests run tables of cases against worlds altered from a generated garden.
 */
#include <orvane/vx_world/garden.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

using namespace orvane::vx_world;

namespace {

std::size_t block_count(World const& world)
{
    std::size_t total = 0;
    for (auto const& stack : world.columns)
        total += stack.size();
    return total;
}

std::vector<std::size_t> row_heights(World const& world, std::size_t z)
{
    std::vector<std::size_t> heights;
    for (std::size_t x = 0; x < garden_side; ++x)
        heights.push_back(world.columns[z * garden_side + x].size());
    return heights;
}

// Replaces the stack of tile (0, 0) with slate of the wanted height. Height 0 leaves it empty, a
// state the generator does not produce, which the edit refusals need.
World garden_with_stack(std::size_t height)
{
    auto world = generate_garden(6173);
    world.columns[0].assign(height, GardenBlock::Slate);
    return world;
}

} // namespace

TEST(GenerateGarden, SeedShapesTheKnownGarden)
{
    auto const world = generate_garden(6173);
    EXPECT_EQ(world.version, 1);
    EXPECT_EQ(world.seed, 6173u);
    ASSERT_EQ(world.columns.size(), garden_tiles);
    // Agrees with the height table below: 51 + 2*83 + 3*67 + 4*54 + 5*29 + 6*5 = 809.
    EXPECT_EQ(block_count(world), 809u);

    std::map<std::size_t, int> heights;
    std::map<GardenBlock, int> tops;
    for (auto const& stack : world.columns) {
        ++heights[stack.size()];
        ++tops[stack.back()];
        // Stops short of the top block, which has its own rule; i + 1 < size also avoids the wrap
        // that size - 1 would have on an empty stack.
        for (std::size_t i = 0; i + 1 < stack.size(); ++i)
            EXPECT_EQ(stack[i], GardenBlock::Slate);
    }
    EXPECT_EQ(heights, (std::map<std::size_t, int> { { 1, 51 }, { 2, 83 }, { 3, 67 }, { 4, 54 }, { 5, 29 }, { 6, 5 } }));
    // The 51 sand tops are the 51 stacks of height 1. The 6 blooms come from the 34 stacks of
    // height 5 or 6, where (2 * z + x) % 5 decides.
    EXPECT_EQ(tops, (std::map<GardenBlock, int> { { GardenBlock::Sand, 51 }, { GardenBlock::Moss, 232 },
                        { GardenBlock::Bloom, 6 } }));
    // Row 0 shows the rim cap: at x = 4 the squared distance is 80, so the height is 1, and from x
    // = 5 to 11 it is at most 73, which allows 2.
    EXPECT_EQ(row_heights(world, 0), (std::vector<std::size_t> { 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1 }));
    EXPECT_EQ(row_heights(world, 8), (std::vector<std::size_t> { 2, 3, 5, 4, 3, 4, 5, 5, 6, 6, 6, 5, 5, 5, 5, 3, 2 }));
    // Height 6 is tall enough for a bloom, but (2 * 8 + 8) % 5 is 4, so the top is moss.
    auto const& centre = world.columns[8 * garden_side + 8];
    EXPECT_EQ(centre, (std::vector<GardenBlock> { GardenBlock::Slate, GardenBlock::Slate, GardenBlock::Slate,
                          GardenBlock::Slate, GardenBlock::Slate, GardenBlock::Moss }));
}

TEST(GenerateGarden, EverySeedKeepsTheIslandShape)
{
    EXPECT_EQ(block_count(generate_garden(0)), 713u);
    for (std::uint32_t const seed : { 0u, 1u, 6173u, 123456789u, 0xFFFFFFFFu }) {
        SCOPED_TRACE(seed);
        auto const world = generate_garden(seed);
        EXPECT_EQ(world, generate_garden(seed));
        EXPECT_TRUE(validate_garden(world));
        // The corners lie at squared distance 128, where the cap is 1 whatever the noise says, and
        // a stack of height 1 is topped with sand.
        for (std::size_t const corner : { std::size_t { 0 }, std::size_t { 16 }, std::size_t { 16 * 17 }, garden_tiles - 1 })
            EXPECT_EQ(world.columns[corner], std::vector<GardenBlock> { GardenBlock::Sand });
        for (auto const& stack : world.columns) {
            EXPECT_GE(stack.size(), 1u);
            // Six is the most that either the noise or the cap can give, well under the limit of
            // 10 that edits obey.
            EXPECT_LE(stack.size(), 6u);
            for (auto const block : stack)
                EXPECT_NE(block, GardenBlock::Clay);
        }
    }
}

TEST(ApplyGardenEdit, ChangesOnlyTheTopOfOneStack)
{
    struct Case {
        std::size_t height;
        std::uint64_t x;
        std::uint64_t z;
        Edit edit;
        std::optional<GardenFault> fault;
        std::size_t height_after;
    };
    Edit const place_clay = PlaceBlock { GardenBlock::Clay };
    Edit const remove = RemoveBlock {};
    // The heights sit on both sides of each limit: 2 and 1 for removing, 9 and 10 for placing. The
    // coordinate 1 << 40 would become 0 if cut to 32 bits and would then wrongly address tile (0,
    // 0).
    std::array const cases {
        Case { 2, 0, 0, remove, std::nullopt, 1 },
        Case { 1, 0, 0, remove, GardenFault::Foundation, 1 },
        Case { 9, 0, 0, place_clay, std::nullopt, 10 },
        Case { 10, 0, 0, place_clay, GardenFault::StackFull, 10 },
        Case { 3, 17, 0, place_clay, GardenFault::OutsideGarden, 3 },
        Case { 3, 0, 17, remove, GardenFault::OutsideGarden, 3 },
        Case { 3, 1ull << 40, 0, place_clay, GardenFault::OutsideGarden, 3 },
        Case { 0, 0, 0, place_clay, GardenFault::InvalidDimensions, 0 },
        Case { 0, 0, 0, remove, GardenFault::InvalidDimensions, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " at " << c.x << "," << c.z);
        auto world = garden_with_stack(c.height);
        // Taken before the edit, so a refusal can be compared with the untouched world and a
        // success with the same change made by hand.
        auto expected = world;
        auto const outcome = apply_garden_edit(world, c.x, c.z, c.edit);
        if (c.fault) {
            // ASSERT leaves the test at once, which keeps error() from being read on a successful
            // outcome.
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), *c.fault);
            EXPECT_EQ(world, expected);
            continue;
        }
        ASSERT_TRUE(outcome);
        EXPECT_EQ(world.columns[0].size(), c.height_after);
        // Everything but the top of the addressed stack stays as it was.
        auto& stack = expected.columns[0];
        if (std::holds_alternative<RemoveBlock>(c.edit))
            stack.pop_back();
        else
            stack.push_back(GardenBlock::Clay);
        EXPECT_EQ(world, expected);
    }
}

TEST(ApplyGardenEdit, AddressesStacksInRowOrder)
{
    auto world = generate_garden(6173);
    // Tile (16, 16) is index 288, the last stack, and a corner, so it starts as a single sand
    // block.
    ASSERT_TRUE(apply_garden_edit(world, 16, 16, PlaceBlock { GardenBlock::Slate }));
    EXPECT_EQ(world.columns.back(), (std::vector<GardenBlock> { GardenBlock::Sand, GardenBlock::Slate }));
    // Unequal coordinates catch swapped axes: (3, 1) is index 20, while (1, 3) would be 52.
    ASSERT_TRUE(apply_garden_edit(world, 3, 1, PlaceBlock { GardenBlock::Bloom }));
    EXPECT_EQ(world.columns[1 * 17 + 3].back(), GardenBlock::Bloom);

    // A short world: the stack the tile names is not there.
    world.columns.resize(100);
    // The tile passes the range check, but its index 288 lies past the 100 stacks left, so the
    // fault is InvalidDimensions and not OutsideGarden.
    auto const missing = apply_garden_edit(world, 16, 16, RemoveBlock {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), GardenFault::InvalidDimensions);
}

TEST(ValidateGarden, RefusesOtherFormatsBeforeOtherShapes)
{
    auto const good = generate_garden(6173);
    // Changes a fresh copy each time, so no case carries damage over from another.
    auto with = [&](auto change) {
        auto world = good;
        change(world);
        return validate_garden(world);
    };
    struct Case {
        char const* what;
        GardenOutcome outcome;
        std::optional<GardenFault> fault;
    };
    // Counts 288 and 290 surround the required 289, and heights 10 and 11 straddle the limit.
    // Emptying stack 288 proves that the loop reaches the last one. The final case breaks both
    // rules and must report the format, since the version is looked at first.
    std::array const cases {
        Case { "generated", validate_garden(good), std::nullopt },
        Case { "288 stacks", with([](World& w) { w.columns.pop_back(); }), GardenFault::InvalidDimensions },
        Case { "290 stacks", with([](World& w) { w.columns.push_back({ GardenBlock::Sand }); }),
            GardenFault::InvalidDimensions },
        Case { "stack of 11", with([](World& w) { w.columns[40].assign(11, GardenBlock::Moss); }),
            GardenFault::InvalidDimensions },
        Case { "stack of 10", with([](World& w) { w.columns[40].assign(10, GardenBlock::Moss); }), std::nullopt },
        Case { "empty stack", with([](World& w) { w.columns[288].clear(); }), GardenFault::InvalidDimensions },
        Case { "version 2", with([](World& w) { w.version = 2; }), GardenFault::OtherFormat },
        Case { "version 0 and no stacks", with([](World& w) { w.version = 0, w.columns.clear(); }),
            GardenFault::OtherFormat },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.outcome.has_value(), !c.fault);
        // EXPECT does not stop the test, so both sides are checked again before error() is read.
        if (c.fault && !c.outcome) {
            EXPECT_EQ(c.outcome.error(), *c.fault);
        }
    }
    EXPECT_EQ(garden_fault_message(GardenFault::OtherFormat), "This save was written with a different world format.");
    EXPECT_EQ(garden_fault_message(GardenFault::InvalidDimensions), "The saved terrain has invalid dimensions.");
}
