/*
 * Shapes a garden from a seed, then edits and checks the block stacks it holds. For each tile a
 * seeded noise height is cut down by a limit that depends on the distance to the centre; the
 * smaller of the two becomes a stack of slate under one top block. Edits and checks work on a
 * world passed in by the caller and answer with a fault value when they refuse. Everything is
 * integer arithmetic, which is what keeps a seed's garden identical across machines.
 */
#include <orvane/vx_world/garden.hpp>

namespace orvane::vx_world {

namespace {

constexpr std::uint32_t garden_centre = 8;
constexpr std::uint32_t lattice_spacing = 4; // Tiles between two lattice points of the height noise.

// Multiplication wraps modulo 2^32, which is well defined for unsigned values. Changing a shift or
// factor here reshapes the gardens that existing seeds give.
std::uint32_t mix(std::uint32_t u)
{
    u ^= u >> 16;
    u *= 0x7FEB352Du;
    u ^= u >> 15;
    return u;
}

// 0 to 5: the noise height of a lattice point, before interpolation.
std::uint32_t lattice_value(std::uint32_t seed, std::uint32_t x, std::uint32_t z)
{
    return mix((x * 0x9E3779B9u) ^ seed ^ (z * 0x85EBCA6Bu)) % 6;
}

// The island thins towards its rim: the farther from the centre, the lower a stack may rise.
std::uint32_t height_cap(std::uint32_t x, std::uint32_t z)
{
    auto const dx = static_cast<std::int32_t>(x) - static_cast<std::int32_t>(garden_centre);
    auto const dz = static_cast<std::int32_t>(z) - static_cast<std::int32_t>(garden_centre);
    auto const distance_squared = dx * dx + dz * dz;
    // The tests run from the rim inwards, with squared distances 38 to 55 falling through to 3.
    // Tile (0, 4) gives 64 + 16 = 80 and is capped at 1; its neighbour (0, 5) gives 73 and is
    // capped at 2.
    if (distance_squared >= 80)
        return 1;
    if (distance_squared >= 56)
        return 2;
    if (distance_squared < 38)
        return 6;
    return 3;
}

// 1 to 6, by bilinear interpolation between the four lattice points around the tile.
std::uint32_t noise_height(std::uint32_t seed, std::uint32_t x, std::uint32_t z)
{
    auto const cell_x = x / lattice_spacing;
    auto const cell_z = z / lattice_spacing;
    auto const fx = x % lattice_spacing;
    auto const fz = z % lattice_spacing;
    auto const a = lattice_value(seed, cell_x, cell_z);
    auto const b = lattice_value(seed, cell_x + 1, cell_z);
    auto const c = lattice_value(seed, cell_x, cell_z + 1);
    auto const d = lattice_value(seed, cell_x + 1, cell_z + 1);
    auto const near = a * (lattice_spacing - fx) + b * fx;
    auto const far = c * (lattice_spacing - fx) + d * fx;
    // The weights add up to 16, so adding 8 before the shift rounds to nearest. With a=5, b=2,
    // c=0, d=3, fx=1, fz=2: near is 17, far is 3, and (34 + 6 + 8) >> 4 is 3, giving height 4.
    return ((near * (lattice_spacing - fz) + far * fz + 8) >> 4) + 1;
}

GardenBlock top_block(std::uint32_t height, std::uint32_t x, std::uint32_t z)
{
    if (height == 1)
        return GardenBlock::Sand;
    if (height <= 4)
        return GardenBlock::Moss;
    return (2 * z + x) % 5 == 0 ? GardenBlock::Bloom : GardenBlock::Moss;
}

} // namespace

std::string_view garden_fault_message(GardenFault fault)
{
    switch (fault) {
    case GardenFault::OutsideGarden:
        return "Select a tile inside the garden.";
    case GardenFault::StackFull:
        return "That stack has reached its height limit.";
    case GardenFault::Foundation:
        return "The foundation stays in place.";
    case GardenFault::InvalidDimensions:
        return "The saved terrain has invalid dimensions.";
    case GardenFault::OtherFormat:
        return "This save was written with a different world format.";
    }
    return "The saved terrain has invalid dimensions.";
}

World generate_garden(std::uint32_t seed)
{
    World world { garden_format_version, seed, {} };
    world.columns.reserve(garden_tiles);
    for (std::uint32_t z = 0; z < garden_side; ++z) {
        for (std::uint32_t x = 0; x < garden_side; ++x) {
            auto const noise = noise_height(seed, x, z);
            auto const cap = height_cap(x, z);
            auto const height = noise < cap ? noise : cap;
            // Both noise and cap are at least 1, so the unsigned subtraction cannot wrap; height 1
            // gives no slate, just the top block.
            std::vector<GardenBlock> stack(height - 1, GardenBlock::Slate);
            stack.push_back(top_block(height, x, z));
            world.columns.push_back(std::move(stack));
        }
    }
    return world;
}

GardenOutcome apply_garden_edit(World& world, std::uint64_t x, std::uint64_t z, Edit const& edit)
{
    // Each axis is checked before the index is formed: x = 17 with z = 0 would otherwise name tile
    // (0, 1), and a huge z could wrap the product.
    if (x >= garden_side || z >= garden_side)
        return tl::unexpected(GardenFault::OutsideGarden);
    auto const index = z * garden_side + x;
    if (index >= world.columns.size() || world.columns[index].empty())
        return tl::unexpected(GardenFault::InvalidDimensions);
    auto& stack = world.columns[index];
    if (std::holds_alternative<RemoveBlock>(edit)) {
        if (stack.size() == 1)
            return tl::unexpected(GardenFault::Foundation);
        stack.pop_back();
        return {};
    }
    if (stack.size() >= max_stack_height)
        return tl::unexpected(GardenFault::StackFull);
    stack.push_back(std::get<PlaceBlock>(edit).block);
    return {};
}

GardenOutcome validate_garden(World const& world)
{
    if (world.version != garden_format_version)
        return tl::unexpected(GardenFault::OtherFormat);
    if (world.columns.size() != garden_tiles)
        return tl::unexpected(GardenFault::InvalidDimensions);
    for (auto const& stack : world.columns) {
        if (stack.empty() || stack.size() > max_stack_height)
            return tl::unexpected(GardenFault::InvalidDimensions);
    }
    return {};
}

} // namespace orvane::vx_world
