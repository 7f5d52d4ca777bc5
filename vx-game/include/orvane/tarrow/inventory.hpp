// What the Voxmere Tarrow player carries: 36 slots of stacks (the first nine are the hotbar), the items a broken
// block drops, the three crafting recipes, and the conversion to and from the save's stack records. Pure; game
// thread.
#pragma once

#include <orvane/tarrow/blocks.hpp>
#include <orvane/tarrow/save_file.hpp>
#include <orvane/tarrow/world.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::tarrow {

inline constexpr Block empty_item = 255;
inline constexpr std::size_t inventory_slots = 36;
inline constexpr std::size_t hotbar_slots = 9;
inline constexpr std::uint8_t max_stack = 64;

struct Slot {
    Block item = empty_item;
    std::uint8_t count = 0;
    friend bool operator==(Slot const&, Slot const&) = default;
};

using Inventory = std::array<Slot, inventory_slots>;

struct Recipe {
    Block input = 0;
    Block output = 0;
    std::uint8_t need = 0; // Inputs consumed.
    std::uint8_t give = 0; // Outputs made.
};

// In the order of the crafting buttons.
inline constexpr std::array<Recipe, 3> recipes { {
    { blocks::wood, blocks::planks, 1, 4 },
    { blocks::stone, blocks::bricks, 4, 4 },
    { blocks::sand, blocks::glass, 4, 1 },
} };

inline constexpr float apple_food = 4;

// Fills stacks of the item first, then empty slots, in slot order; returns what found no room.
[[nodiscard]] std::uint32_t add_item(Inventory& inventory, Block item, std::uint32_t count);
[[nodiscard]] std::uint32_t count_item(Inventory const& inventory, Block item);
[[nodiscard]] std::uint32_t room_for(Inventory const& inventory, Block item);
// One fewer in the slot; a slot at one becomes empty.
void take_one(Inventory& inventory, std::size_t slot);

// Saved stacks packed from slot 0 (unknown items and empty records skipped, at most the first 36 read).
[[nodiscard]] Inventory inventory_from_records(std::span<StackRecord const> records);
[[nodiscard]] std::vector<StackRecord> stack_records(Inventory const& inventory);

// What breaking `block` at `cell` gives: the block itself (Dirt for Grass), and for about a quarter of the
// Leaves cells, always the same ones, an Apple as well.
[[nodiscard]] std::vector<Block> block_drops(Block block, CellPosition cell);
// Takes the inputs and adds the outputs, or changes nothing and returns false when inputs or room are missing.
bool craft(Inventory& inventory, Recipe const& recipe);
[[nodiscard]] bool can_craft(Inventory const& inventory, Recipe const& recipe);

} // namespace orvane::tarrow
