// The block and item ids of Voxmere Tarrow, what the world, the physics and the mesher read about each block,
// the names the status line and the HUD show, and the memory layout of one chunk's blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orvane::tarrow {

// One byte per block or item; blocks and items share the id space.
using Block = std::uint8_t;

namespace blocks {
inline constexpr Block air = 0;
inline constexpr Block grass = 1;
inline constexpr Block dirt = 2;
inline constexpr Block stone = 3;
inline constexpr Block sand = 4;
inline constexpr Block water = 5;
inline constexpr Block wood = 6;
inline constexpr Block leaves = 7;
inline constexpr Block planks = 8;
inline constexpr Block glass = 9;
inline constexpr Block bricks = 10;
} // namespace blocks

namespace items {
inline constexpr Block apple = 11;
inline constexpr Block beef = 12;
} // namespace items

inline constexpr int chunk_side = 16;
inline constexpr int world_height = 96;
inline constexpr std::size_t chunk_cells = std::size_t { chunk_side } * chunk_side * world_height; // 24,576

// A chunk's cells, layer-major: local (x, y, z) lies at y * 256 + z * 16 + x.
using Chunk = std::array<Block, chunk_cells>;

[[nodiscard]] constexpr std::size_t chunk_index(int x, int y, int z)
{
    return static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(z) * 16 + static_cast<std::size_t>(x);
}

// The chunk of a world column: arithmetic shift, so x = -1 lies in chunk -1 at local 15.
[[nodiscard]] constexpr std::int32_t chunk_of(std::int32_t coordinate)
{
    return coordinate >> 4;
}

[[nodiscard]] constexpr int local_of(std::int32_t coordinate)
{
    return coordinate & 15;
}

// Any byte outside 1..10 read from a chunk counts as Air wherever blocks are read.
[[nodiscard]] constexpr Block known_block(std::uint8_t byte)
{
    return byte >= 1 && byte <= 10 ? byte : blocks::air;
}

// The player collides with it and the pick ray stops at it: everything but Air and Water.
[[nodiscard]] constexpr bool is_solid(Block block)
{
    return block != blocks::air && block != blocks::water;
}

// Faces are drawn only against these neighbours.
[[nodiscard]] constexpr bool is_see_through(Block block)
{
    return block == blocks::air || block == blocks::water || block == blocks::glass;
}

// Occluders of the per-corner ambient occlusion.
[[nodiscard]] constexpr bool darkens_corners(Block block)
{
    return !is_see_through(block);
}

// Water and Glass are drawn after every opaque mesh.
[[nodiscard]] constexpr bool is_transparent_pass(Block block)
{
    return block == blocks::water || block == blocks::glass;
}

// One display name per id, in input order; ids past Apple read "Beef".
[[nodiscard]] std::vector<std::string_view> item_names(std::span<Block const> ids);

} // namespace orvane::tarrow
