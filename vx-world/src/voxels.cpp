/*
 * Expands the default garden's stacks into a flat byte grid and then reads, edits and checks such
 * grids. Reads and edits share one index helper, so both agree on which positions exist. Refusals
 * come back as ready sentences, and an empty optional means success.
 */
#include <orvane/vx_world/voxels.hpp>

namespace orvane::vx_world {

namespace {

// Unsigned, so a negative coordinate reads as a huge one and lands outside.
std::optional<std::size_t> cell_index(Voxels const& grid, CellPos cell)
{
    auto const x = static_cast<std::uint32_t>(cell.x);
    auto const y = static_cast<std::uint32_t>(cell.y);
    auto const z = static_cast<std::uint32_t>(cell.z);
    if (x >= grid_width || y >= grid_height || z >= grid_width)
        return std::nullopt;
    // Layers come first, then rows: (16, 9, 16) gives 2601 + 272 + 16 = 2889, the last cell.
    auto const index = std::size_t { y } * grid_layer + std::size_t { z } * grid_width + x;
    // Guards a grid holding fewer bytes than its full size; a missing cell counts as outside.
    if (index >= grid.blocks.size())
        return std::nullopt;
    return index;
}

} // namespace

Voxels fill_garden_grid()
{
    auto const garden = generate_garden(default_garden_seed);
    Voxels grid { 1, std::vector<std::uint8_t>(grid_cells, empty_cell) };
    for (std::size_t z = 0; z < grid_width; ++z) {
        for (std::size_t x = 0; x < grid_width; ++x) {
            auto const column = z * grid_width + x;
            if (column >= garden.columns.size())
                continue;
            auto const& stack = garden.columns[column];
            // k becomes y. Cells above the stack keep the empty_cell they were filled with.
            for (std::size_t k = 0; k < stack.size() && k < grid_height; ++k)
                grid.blocks[k * grid_layer + z * grid_width + x] = static_cast<std::uint8_t>(stack[k]);
        }
    }
    return grid;
}

std::uint8_t garden_block_at(Voxels const& grid, CellPos cell)
{
    auto const index = cell_index(grid, cell);
    return index ? grid.blocks[*index] : empty_cell;
}

std::optional<std::string_view> set_garden_block(Voxels& grid, CellPos cell, std::uint8_t value)
{
    // Tested before the bounds, so (40, 0, 40) gets the foundation sentence too.
    if (cell.y == 0)
        return "The foundation stays in place.";
    auto const index = cell_index(grid, cell);
    if (!index)
        return "This position is outside the garden.";
    // Emptying skips the occupancy test, so emptying an already empty cell succeeds and changes
    // nothing.
    if (value != empty_cell && grid.blocks[*index] != empty_cell)
        return "This position already contains a block.";
    grid.blocks[*index] = value;
    return std::nullopt;
}

std::optional<std::string_view> validate_voxels(Voxels const& grid)
{
    if (grid.version != 1)
        return "Unsupported Voxmere save version.";
    if (grid.blocks.size() != grid_cells)
        return "The world dimensions or foundation are invalid.";
    // The first 289 bytes are layer y = 0; the size check above keeps these reads in range.
    for (std::size_t i = 0; i < grid_layer; ++i) {
        if (grid.blocks[i] == empty_cell)
            return "The world dimensions or foundation are invalid.";
    }
    return std::nullopt;
}

} // namespace orvane::vx_world
