/*
 * Holds the rules for stacks of items: adding, counting, taking, crafting, block drops, and
 * conversion to and from saved records. The functions share no state beyond the Inventory passed
 * to them. Crafting checks amounts and room before it changes anything, and loading goes through
 * add_item, so restored stacks follow the same merging rules as collected ones.
 */
#include <orvane/tarrow/inventory.hpp>

#include <algorithm>

namespace orvane::tarrow {
namespace {

// Records use these ids for the two foods instead of the in-memory ones. Both conversion functions
// rely on them, so changing a value breaks existing saves.
constexpr std::uint8_t saved_apple = 100;
constexpr std::uint8_t saved_beef = 101;

} // namespace

// Tops up matching stacks in a first pass and opens empty slots only in a second, so items do not
// scatter. Returns what did not fit, 0 when everything did.
std::uint32_t add_item(Inventory& inventory, Block item, std::uint32_t count)
{
    for (auto& slot : inventory) {
        if (count == 0)
            return 0;
        if (slot.item == item && slot.count < max_stack) {
            auto const taken = std::min<std::uint32_t>(max_stack - slot.count, count);
            slot.count = static_cast<std::uint8_t>(slot.count + taken);
            count -= taken;
        }
    }
    for (auto& slot : inventory) {
        if (count == 0)
            return 0;
        if (slot.item == empty_item) {
            auto const taken = std::min<std::uint32_t>(count, max_stack);
            slot = { item, static_cast<std::uint8_t>(taken) };
            count -= taken;
        }
    }
    return count;
}

std::uint32_t count_item(Inventory const& inventory, Block item)
{
    std::uint32_t total = 0;
    for (auto const& slot : inventory) {
        if (slot.item == item)
            total += slot.count;
    }
    return total;
}

// Counts the same space that add_item can fill. The min keeps an overfull stack from wrapping the
// unsigned sum.
std::uint32_t room_for(Inventory const& inventory, Block item)
{
    std::uint32_t room = 0;
    for (auto const& slot : inventory) {
        if (slot.item == empty_item)
            room += max_stack;
        else if (slot.item == item)
            room += max_stack - std::min(slot.count, max_stack);
    }
    return room;
}

// Clears the whole slot at the last item, so no item id is left behind with a count of 0. An index
// out of range throws, through at().
void take_one(Inventory& inventory, std::size_t slot)
{
    auto& held = inventory.at(slot);
    if (held.count <= 1)
        held = {};
    else
        --held.count;
}

// Reads at most as many records as there are slots and skips unknown ids and zero counts. Records
// carry no slot number, so stacks may merge or move up after loading.
Inventory inventory_from_records(std::span<StackRecord const> records)
{
    Inventory inventory {};
    for (auto const& record : records.first(std::min(records.size(), inventory_slots))) {
        Block item = record.item;
        if (record.item == saved_apple)
            item = items::apple;
        else if (record.item == saved_beef)
            item = items::beef;
        else if (record.item < blocks::grass || record.item > blocks::bricks)
            continue;
        if (record.count == 0)
            continue;
        (void)add_item(inventory, item, std::min(record.count, max_stack));
    }
    return inventory;
}

std::vector<StackRecord> stack_records(Inventory const& inventory)
{
    std::vector<StackRecord> records;
    for (auto const& slot : inventory) {
        if (slot.item == empty_item || slot.count == 0)
            continue;
        auto item = slot.item;
        if (item == items::apple)
            item = saved_apple;
        else if (item == items::beef)
            item = saved_beef;
        records.push_back({ item, slot.count });
    }
    return records;
}

std::vector<Block> block_drops(Block block, CellPosition cell)
{
    std::vector<Block> drops { block == blocks::grass ? blocks::dirt : block };
    if (block == blocks::leaves) {
        // The chance depends only on the position, so a given cell always gives the same result.
        // Unsigned arithmetic lets far coordinates wrap without undefined behaviour. Cell (1, 2,
        // 3) gives 104, remainder 4, and drops an apple; (-1, 0, 0) gives -31, moved up to 69, and
        // does not.
        auto const h = static_cast<std::int32_t>(31U * static_cast<std::uint32_t>(cell.x)
                                                 + 17U * static_cast<std::uint32_t>(cell.y)
                                                 + 13U * static_cast<std::uint32_t>(cell.z));
        auto r = h % 100;
        if (r < 0)
            r += 100;
        if (r <= 24)
            drops.push_back(items::apple);
    }
    return drops;
}

bool can_craft(Inventory const& inventory, Recipe const& recipe)
{
    return count_item(inventory, recipe.input) >= recipe.need && room_for(inventory, recipe.output) >= recipe.give;
}

bool craft(Inventory& inventory, Recipe const& recipe)
{
    // Room is measured before the inputs are taken: what they would free does not count.
    if (!can_craft(inventory, recipe))
        return false;
    // Inputs may be spread over several stacks: needing 4 from stacks of 3 and 5 clears the first
    // and leaves 4 in the second. The check above guarantees that needed reaches 0 and that the
    // output fits.
    std::uint32_t needed = recipe.need;
    for (auto& slot : inventory) {
        if (needed == 0)
            break;
        if (slot.item != recipe.input)
            continue;
        auto const taken = std::min<std::uint32_t>(slot.count, needed);
        needed -= taken;
        slot.count = static_cast<std::uint8_t>(slot.count - taken);
        if (slot.count == 0)
            slot = {};
    }
    (void)add_item(inventory, recipe.output, recipe.give);
    return true;
}

} // namespace orvane::tarrow
