/*
 * Generates chunk terrain as a pure function of chunk position and seed, so a discarded chunk can
 * be made again block for block. Three layers of value noise give each column its height,
 * fill_column lays the ground and water, and plant_tree then adds trees chosen by a hash of the
 * column. Coordinates are multiplied and hashed as unsigned 32-bit numbers, so they wrap instead
 * of overflowing. Changing a constant or the order of the arithmetic changes the land under
 * existing saves.
 */
#include <orvane/tarrow/terrain.hpp>

#include <cmath>
#include <limits>

namespace orvane::tarrow {
namespace {

constexpr std::uint32_t lattice_x = 668265261U;
constexpr std::uint32_t lattice_z = 374761393U;
constexpr std::uint32_t medium_salt = 0x9E3779B9U;
constexpr std::uint32_t fine_salt = 0x51ED270BU;
constexpr std::uint32_t tree_salt = 0x5BD1E995U;
constexpr std::uint32_t trunk_salt = 0x2545F491U;
// Hashes below this grow nothing, which leaves roughly 1.8 percent of the columns tried.
constexpr float tree_threshold = 0.982F;

// Floor already taken: saturate into 32 bits, NaN gives 0.
std::int32_t to_int_saturating(float value)
{
    // NaN has to be caught first, since it fails both comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value <= -2147483648.0F)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483648.0F)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

float lattice(std::uint32_t seed, std::uint32_t ix_term, std::uint32_t iz_term)
{
    return hash_unit(seed ^ ix_term ^ iz_term);
}

} // namespace

float hash_unit(std::uint32_t h)
{
    // Sixteen bits over 65535 give 0 to 1 with both ends included.
    return static_cast<float>(hash_finish(h) & 0xFFFFU) / 65535.0F;
}

// Blends hashed values from the four corners of the unit cell around the point. The result stays
// within 0 to 1 because each corner does.
float value_noise(float x, float z, std::uint32_t seed)
{
    float const fx = std::floor(x);
    float const fz = std::floor(z);
    auto const ix = static_cast<std::uint32_t>(to_int_saturating(fx));
    auto const iz = static_cast<std::uint32_t>(to_int_saturating(fz));
    std::uint32_t const x0 = ix * lattice_x;
    // Adding the multiplier once equals hashing ix + 1, so neighbouring cells get the same value
    // at a shared corner and the noise has no seams.
    std::uint32_t const x1 = x0 + lattice_x;
    std::uint32_t const z0 = iz * lattice_z;
    std::uint32_t const z1 = z0 + lattice_z;
    float const p00 = lattice(seed, x0, z0);
    float const p10 = lattice(seed, x1, z0);
    float const p01 = lattice(seed, x0, z1);
    float const p11 = lattice(seed, x1, z1);
    float const tx = x - fx;
    float const tz = z - fz;
    // The smoothstep curve flattens at both cell edges, so slopes do not break there: tx = 0.25
    // gives 2.5 * 0.0625 = 0.15625.
    float const sx = (3.0F - (tx + tx)) * (tx * tx);
    float const sz = (3.0F - (tz + tz)) * (tz * tz);
    float const a = (p10 - p00) * sx + p00;
    float const b = (p11 - p01) * sx + p01;
    return (b - a) * sz + a;
}

int surface_height(std::int32_t wx, std::int32_t wz, std::uint32_t seed)
{
    auto const x = static_cast<float>(wx);
    auto const z = static_cast<float>(wz);
    float const coarse = value_noise(x * 0.018F, z * 0.018F, seed);
    float const medium = value_noise(x * 0.06F, z * 0.06F, seed ^ medium_salt);
    float const fine = value_noise(x * 0.16F, z * 0.16F, seed ^ fine_salt);
    // With each noise between 0 and 1, the sum runs from 30 to 46.5, so rounded heights lie
    // between 30 and 47.
    float h = std::round(((coarse * 11.0F + 30.0F) + medium * 4.0F) + fine * 1.5F);
    h = std::fmax(h, 6.0F);
    h = std::fmin(h, 80.0F);
    return static_cast<int>(h);
}

namespace {

// For h = 40, stone fills 0 to 36, dirt 37 to 39 and the surface block sits at 40. Water is added
// only where the surface is below sea level.
void fill_column(Chunk& chunk, int x, int z, int h)
{
    for (int y = 0; y <= h; ++y) {
        Block block = blocks::stone;
        if (y == h)
            block = h < beach_limit ? blocks::sand : blocks::grass;
        else if (y >= h - 3)
            block = blocks::dirt;
        chunk[chunk_index(x, y, z)] = block;
    }
    for (int y = h + 1; y <= sea_level; ++y)
        chunk[chunk_index(x, y, z)] = blocks::water;
}

// All refusals come before the first write, so a rejected tree leaves no partial trunk behind.
void plant_tree(Chunk& chunk, int x, int z, int h, std::uint32_t g)
{
    if (hash_unit(g ^ tree_salt) < tree_threshold)
        return;
    if (chunk[chunk_index(x, h, z)] != blocks::grass)
        return;
    // Adds 0 or 1 to the trunk, or 2 in the rare case where the hash is exactly 1.
    int const k = static_cast<int>(hash_unit(g ^ trunk_salt) * 2.0F);
    if (h + k + 7 > world_height - 1)
        return;
    int const length = 4 + k;
    // Leaves of a tree planted earlier may already hang in this column, and then no second tree
    // grows through them.
    for (int y = h + 1; y <= h + length + 1 && y < world_height; ++y) {
        if (chunk[chunk_index(x, y, z)] != blocks::air)
            return;
    }
    for (int y = h + 1; y <= h + length; ++y)
        chunk[chunk_index(x, y, z)] = blocks::wood;
    int const top = h + length;
    for (int y = top - 2; y <= top + 1; ++y) {
        if (y <= h || y >= world_height)
            continue;
        // For h = 40 and k = 0 the trunk fills 41 to 44. Leaves have radius 2 at 42 and 43, less
        // the corners, and radius 1 at 44 and 45, where the last layer also caps the trunk.
        int const radius = y < top ? 2 : 1;
        for (int dz = -radius; dz <= radius; ++dz) {
            for (int dx = -radius; dx <= radius; ++dx) {
                if (radius == 2 && std::abs(dx) == 2 && std::abs(dz) == 2)
                    continue;
                if (dx == 0 && dz == 0 && y != top + 1)
                    continue;
                int const lx = x + dx;
                int const lz = z + dz;
                if (lx < 0 || lx >= chunk_side || lz < 0 || lz >= chunk_side)
                    continue;
                auto& cell = chunk[chunk_index(lx, y, lz)];
                if (cell == blocks::air)
                    cell = blocks::leaves;
            }
        }
    }
}

} // namespace

std::unique_ptr<Chunk> generate_chunk(std::int32_t cx, std::int32_t cz, std::uint32_t seed)
{
    auto chunk = std::make_unique<Chunk>();
    chunk->fill(blocks::air);
    std::array<int, 256> heights {};
    // Unsigned wrapping handles negative chunks: cx = -1 gives a base of 4294967280, and adding x
    // = 15 converts back to -1.
    auto const base_x = static_cast<std::uint32_t>(cx) * 16U;
    auto const base_z = static_cast<std::uint32_t>(cz) * 16U;
    for (int z = 0; z < chunk_side; ++z) {
        for (int x = 0; x < chunk_side; ++x) {
            auto const wx = static_cast<std::int32_t>(base_x + static_cast<std::uint32_t>(x));
            auto const wz = static_cast<std::int32_t>(base_z + static_cast<std::uint32_t>(z));
            int const h = surface_height(wx, wz, seed);
            heights[static_cast<std::size_t>(z * 16 + x)] = h;
            fill_column(*chunk, x, z, h);
        }
    }
    // Trees wait until every column is filled, so leaves meet the final ground. Keeping two cells
    // from the edge lets a crown of radius 2 fit in the chunk, so no neighbour needs changing.
    for (int z = 2; z <= 13; ++z) {
        for (int x = 2; x <= 13; ++x) {
            std::uint32_t const wx = base_x + static_cast<std::uint32_t>(x);
            std::uint32_t const wz = base_z + static_cast<std::uint32_t>(z);
            std::uint32_t const g = (wx * lattice_x) ^ (wz * lattice_z) ^ seed;
            plant_tree(*chunk, x, z, heights[static_cast<std::size_t>(z * 16 + x)], g);
        }
    }
    return chunk;
}

} // namespace orvane::tarrow
