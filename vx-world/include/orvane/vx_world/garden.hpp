// The floating garden both the launcher's page and the first Voxmere game edit: a 17 x 17 square of block
// stacks, the seeded generator that shapes a new one, the rules for placing and removing blocks and the check of
// a stored one. Pure computation: no input or output, nothing kept between calls, any thread. The same seed
// gives the same garden, byte for byte, on every machine and compiler.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::vx_world {

inline constexpr std::uint32_t garden_side = 17; // Tile coordinates run from 0 to 16.
inline constexpr std::size_t garden_tiles = std::size_t { garden_side } * garden_side;
inline constexpr std::size_t max_stack_height = 10;
inline constexpr std::uint8_t garden_format_version = 1; // The only version read or written.

enum class GardenBlock : std::uint8_t { Slate, Sand, Moss, Clay, Bloom };

struct World {
    std::uint8_t version = 0;
    std::uint32_t seed = 0;
    // The stack of tile (x, z) at z * 17 + x, each listed from its foundation up.
    std::vector<std::vector<GardenBlock>> columns;
    friend bool operator==(World const&, World const&) = default;
};

struct PlaceBlock {
    GardenBlock block = GardenBlock::Slate;
    friend bool operator==(PlaceBlock const&, PlaceBlock const&) = default;
};

struct RemoveBlock {
    friend bool operator==(RemoveBlock const&, RemoveBlock const&) = default;
};

using Edit = std::variant<PlaceBlock, RemoveBlock>;

// Why an edit or a stored world was refused; garden_fault_message gives the sentence the player reads.
enum class GardenFault : std::uint8_t { OutsideGarden, StackFull, Foundation, InvalidDimensions, OtherFormat };

[[nodiscard]] std::string_view garden_fault_message(GardenFault fault);

using GardenOutcome = tl::expected<void, GardenFault>;

// A new garden of format version 1 shaped from `seed`.
[[nodiscard]] World generate_garden(std::uint32_t seed);

// Puts one block on, or takes the top block off, the stack at (x, z); nothing else in the world changes, and
// nothing at all on a refusal. OutsideGarden past 16 on either axis; InvalidDimensions when that stack is
// missing or empty; Foundation when removing the last block; StackFull when placing on 10 blocks.
[[nodiscard]] GardenOutcome apply_garden_edit(World& world, std::uint64_t x, std::uint64_t z, Edit const& edit);

// The check of a world read from storage, before anything uses it: OtherFormat unless version 1 (looked at
// first), then InvalidDimensions unless 289 stacks of 1 to 10 blocks each.
[[nodiscard]] GardenOutcome validate_garden(World const& world);

} // namespace orvane::vx_world
