/*
 * Turns item ids into display names, keeping their order and duplicates: ids 0 to 11 index a fixed
 * table, and any id past it reads as "Beef".
 */
#include <orvane/tarrow/blocks.hpp>

namespace orvane::tarrow {

std::vector<std::string_view> item_names(std::span<Block const> ids)
{
    static constexpr std::array<std::string_view, 12> names { "Air",   "Grass",  "Dirt",   "Stone", "Sand",   "Water",
                                                              "Wood",  "Leaves", "Planks", "Glass", "Bricks", "Apple" };
    std::vector<std::string_view> out;
    out.reserve(ids.size());
    for (auto const id : ids)
        out.push_back(id < names.size() ? names[id] : std::string_view("Beef"));
    return out;
}

} // namespace orvane::tarrow
