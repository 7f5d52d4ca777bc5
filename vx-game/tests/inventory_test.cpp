/*
 * Checks the inventory as a fixed array of 36 slots: adding, taking, converting to and from save
 * records, block drops and crafting. The functions work on an inventory passed in by the test, so
 * the tests need no game or world. They mostly compare whole slots, which pins where an item lands
 * and not just how many there are.
 */
#include <orvane/tarrow/inventory.hpp>

#include <gtest/gtest.h>

namespace orvane::tarrow {
namespace {

Inventory full_of(Block item, std::uint8_t count)
{
    Inventory inventory;
    inventory.fill({ item, count });
    return inventory;
}

TEST(InventoryAdd, TopsUpStacksBeforeEmptySlots)
{
    Inventory inventory {};
    inventory[3] = { blocks::stone, 60 };
    // Of the 10 stones, 4 fill slot 3 to 64 and the other 6 go to the first empty slot, although
    // slot 0 comes before slot 3. The result is the number that did not fit.
    EXPECT_EQ(add_item(inventory, blocks::stone, 10), 0U);
    EXPECT_EQ(inventory[3], (Slot { blocks::stone, 64 }));
    EXPECT_EQ(inventory[0], (Slot { blocks::stone, 6 }));

    auto full = full_of(blocks::dirt, 64);
    EXPECT_EQ(add_item(full, blocks::sand, 5), 5U);
    EXPECT_EQ(room_for(full, blocks::sand), 0U);
    EXPECT_EQ(count_item(full, blocks::dirt), 36U * 64);
}

TEST(InventoryAdd, TakeOneEmptiesTheLastItem)
{
    Inventory inventory {};
    inventory[4] = { items::apple, 2 };
    take_one(inventory, 4);
    EXPECT_EQ(inventory[4], (Slot { items::apple, 1 }));
    // At zero the slot goes back to its default, item id included, so it equals an untouched one.
    take_one(inventory, 4);
    EXPECT_EQ(inventory[4], Slot {});
}

TEST(InventoryRecords, LoadPacksAndSkipsUnknownAndSaveMapsFoodIds)
{
    // The two Dirt records add up to 80, packed as 64 + 16. Saved ids 100 and 101 become Apple and
    // Beef, while the in-memory id items::apple is skipped, as are Air and a zero count. Of 200
    // Stone only one stack of 64 is kept.
    std::vector<StackRecord> const records {
        { blocks::dirt, 40 }, { blocks::dirt, 40 }, { 100, 3 }, { items::apple, 5 }, { 0, 5 }, { blocks::sand, 0 },
        { blocks::stone, 200 }, { 101, 1 },
    };
    auto const inventory = inventory_from_records(records);
    EXPECT_EQ(inventory[0], (Slot { blocks::dirt, 64 }));
    EXPECT_EQ(inventory[1], (Slot { blocks::dirt, 16 }));
    EXPECT_EQ(inventory[2], (Slot { items::apple, 3 }));
    EXPECT_EQ(inventory[3], (Slot { blocks::stone, 64 }));
    EXPECT_EQ(inventory[4], (Slot { items::beef, 1 }));
    EXPECT_EQ(inventory[5], Slot {});
    // Empty slots are left out and the food ids are mapped back to 100 and 101.
    EXPECT_EQ(stack_records(inventory), (std::vector<StackRecord> { { blocks::dirt, 64 }, { blocks::dirt, 16 }, { 100, 3 },
                                                                     { blocks::stone, 64 }, { 101, 1 } }));

    // The limit applies to records, not slots: the 36 read here fit in a single stack, yet the
    // last record is still ignored.
    std::vector<StackRecord> many(40, { blocks::glass, 1 });
    many.back() = { blocks::bricks, 1 }; // Beyond the first 36: ignored.
    auto const packed = inventory_from_records(many);
    EXPECT_EQ(packed[0], (Slot { blocks::glass, 36 }));
    EXPECT_EQ(count_item(packed, blocks::bricks), 0U);
}

TEST(BlockDrops, GrassGivesDirtAndAQuarterOfTheLeavesAnApple)
{
    struct Case {
        Block block;
        CellPosition cell;
        std::vector<Block> drops;
    };
    // Each Leaves cell comes to a number from 0 to 99, and below 25 there is an apple: 0 and 7
    // give one, 31, 69 and 83 do not. Negative sums must be brought into that range first, since
    // C++ would leave -31 negative.
    std::vector<Case> const cases {
        { blocks::grass, { 5, 40, -3 }, { blocks::dirt } },
        { blocks::stone, { 0, 0, 0 }, { blocks::stone } },
        { blocks::leaves, { 0, 0, 0 }, { blocks::leaves, items::apple } },
        { blocks::leaves, { 1, 0, 0 }, { blocks::leaves } },
        { blocks::leaves, { -1, 0, 0 }, { blocks::leaves } },      // -31 comes to 69.
        { blocks::leaves, { 0, -1, 0 }, { blocks::leaves } },      // -17 comes to 83.
        { blocks::leaves, { -3, 0, 0 }, { blocks::leaves, items::apple } }, // -93 comes to 7.
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(block_drops(cases[i].block, cases[i].cell), cases[i].drops) << i;
    // Wrapping arithmetic at the far edge never traps.
    EXPECT_EQ(block_drops(blocks::leaves, { 2'000'000'000, 95, -2'000'000'000 }).front(), blocks::leaves);
}

TEST(Crafting, TakesInputsInSlotOrderAndRefusesWithoutMaterialsOrRoom)
{
    Inventory planks {};
    planks[5] = { blocks::wood, 1 };
    EXPECT_TRUE(craft(planks, recipes[0]));
    EXPECT_EQ(planks[5], Slot {});
    EXPECT_EQ(planks[0], (Slot { blocks::planks, 4 }));

    Inventory glass {};
    // The four Sand are spread over two stacks, so crafting has to draw on both.
    glass[2] = { blocks::sand, 2 };
    glass[7] = { blocks::sand, 2 };
    EXPECT_TRUE(craft(glass, recipes[2]));
    EXPECT_EQ(glass[2], Slot {});
    EXPECT_EQ(glass[7], Slot {});
    EXPECT_EQ(glass[0], (Slot { blocks::glass, 1 }));

    struct Refused {
        Inventory inventory;
        Recipe recipe;
    };
    auto no_room = full_of(blocks::dirt, 64);
    no_room[9] = { blocks::wood, 1 }; // Taking the Wood would free a slot, but room is measured first.
    // Stone is plentiful, but there is no empty slot and the stack takes only 2 more Bricks, fewer
    // than the recipe makes.
    auto nearly_full_bricks = full_of(blocks::stone, 64);
    nearly_full_bricks[0] = { blocks::bricks, 62 };
    Inventory missing {};
    missing[0] = { blocks::stone, 3 };
    // Taken by value because craft changes its argument and the list's elements are const.
    for (auto refused : { Refused { no_room, recipes[0] }, Refused { nearly_full_bricks, recipes[1] },
                          Refused { missing, recipes[1] } }) {
        auto const before = refused.inventory;
        EXPECT_FALSE(craft(refused.inventory, refused.recipe));
        // A refusal must leave everything in place, with no inputs already taken.
        EXPECT_EQ(refused.inventory, before);
    }
}

} // namespace
} // namespace orvane::tarrow
