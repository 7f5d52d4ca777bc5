// The garden of the first Voxmere game as a dense grid of 17 x 10 x 17 cells, one byte each: the block kinds
// with their names and colours, the default garden, single-cell reads and edits with their refusals, and the
// rules a loaded grid must meet. Unlike the launcher's columns, any cell may be filled or emptied, so blocks
// may float; only the bottom layer is fixed. Pure computation, any thread.
#pragma once

#include <orvane/vx_world/garden.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::vx_world {

inline constexpr std::uint32_t grid_width = 17;  // x and z run from 0 to 16.
inline constexpr std::uint32_t grid_height = 10; // y runs from 0 (the foundation) to 9.
inline constexpr std::size_t grid_layer = std::size_t { grid_width } * grid_width;
inline constexpr std::size_t grid_cells = grid_layer * grid_height;
inline constexpr std::uint8_t empty_cell = 255;
inline constexpr std::uint32_t default_garden_seed = 6173;

struct GardenBlockInfo {
    std::string_view name;
    std::uint8_t id;
    std::array<float, 4> colour; // red, green, blue, alpha
};

// In id order: the hotbar shows them so and the meshes take their colours from here.
inline constexpr std::array<GardenBlockInfo, 5> garden_blocks { {
    { "Slate", 0, { 0.49F, 0.56F, 0.72F, 1.0F } },
    { "Sand", 1, { 0.94F, 0.81F, 0.58F, 1.0F } },
    { "Moss", 2, { 0.59F, 0.80F, 0.61F, 1.0F } },
    { "Clay", 3, { 0.88F, 0.53F, 0.50F, 1.0F } },
    { "Bloom", 4, { 0.79F, 0.62F, 0.91F, 1.0F } },
} };

// Cell (x, y, z) is blocks[y * 289 + z * 17 + x]; it fills the unit cube from (x, y, z) to (x+1, y+1, z+1).
struct Voxels {
    std::uint8_t version = 1;
    std::vector<std::uint8_t> blocks;
    friend bool operator==(Voxels const&, Voxels const&) = default;
};

struct CellPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(CellPos const&, CellPos const&) = default;
};

// The garden of seed 6173 expanded into cells: version 1, 2,890 cells, the stacks standing on the bottom layer.
[[nodiscard]] Voxels fill_garden_grid();

// The cell's byte; empty for any position outside the grid (negative coordinates count as outside).
[[nodiscard]] std::uint8_t garden_block_at(Voxels const& grid, CellPos cell);

// Fills the cell with `value` (a block id) or empties it (empty_cell). On a refusal the grid is unchanged and
// the sentence the player reads is returned: the foundation, a position outside, or an occupied cell.
[[nodiscard]] std::optional<std::string_view> set_garden_block(Voxels& grid, CellPos cell, std::uint8_t value);

// Nothing for a valid grid, else "Unsupported Voxmere save version." or "The world dimensions or foundation
// are invalid.".
[[nodiscard]] std::optional<std::string_view> validate_voxels(Voxels const& grid);

} // namespace orvane::vx_world
