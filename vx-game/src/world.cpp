/*
 * Holds the block world as generated terrain plus a record of edits. Edits outlive the chunks: a
 * chunk can be dropped by stream_chunks and later regenerated, with its edits laid over it again
 * by chunk_or_generate. Changes made in play go through set_block, which updates the chunk, the
 * edit record, the dirty flag and the affected meshes together. Reads through block_at, used by
 * the spawn search and the ray walk, never load anything and see unloaded chunks as air.
 */
#include <orvane/tarrow/chunk_mesh.hpp>
#include <orvane/tarrow/terrain.hpp>
#include <orvane/tarrow/world.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace orvane::tarrow {
namespace {

std::uint64_t draw_run_key()
{
    std::random_device device;
    return (std::uint64_t { device() } << 32) ^ device();
}

// The key is drawn once per run and must then stay fixed, or entries already stored could not be
// found. Hash values differ between runs, so they must not be saved or relied on for order.
std::uint64_t mix(std::uint64_t value)
{
    static std::uint64_t const key = draw_run_key();
    value ^= key;
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ULL;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBULL;
    value ^= value >> 31;
    return value;
}

// Going through 32 unsigned bits stops sign extension. Otherwise -1 would widen to all ones and
// wipe out the other coordinate when the two are combined.
std::uint64_t bits(std::int32_t value)
{
    return static_cast<std::uint32_t>(value);
}

bool in_world_height(std::int32_t y)
{
    return y >= 0 && y < world_height;
}

// Keeps edits and edited_cells in step. The second result is true only for a new cell, so changing
// a cell again replaces its block without listing it twice.
void record_edit(BlockWorld& world, CellPosition cell, Block block)
{
    if (world.edits.insert_or_assign(cell, block).second)
        world.edited_cells[{ chunk_of(cell.x), chunk_of(cell.z) }].push_back(cell);
}

// The pointer is borrowed from the world and lasts only while that chunk stays loaded. Null means
// the chunk is not loaded.
Chunk const* loaded_blocks(BlockWorld const& world, std::int32_t cx, std::int32_t cz)
{
    auto const found = world.chunks.find({ cx, cz });
    return found == world.chunks.end() ? nullptr : found->second.blocks.get();
}

} // namespace

std::size_t KeyedHash::operator()(ChunkPosition const& position) const
{
    return mix((bits(position.cx) << 32) | bits(position.cz));
}

std::size_t KeyedHash::operator()(CellPosition const& position) const
{
    // Three 32-bit coordinates do not fit in 64 bits, so x and z are mixed first and y is folded
    // into that result before a second mix.
    return mix(mix((bits(position.x) << 32) | bits(position.z)) ^ bits(position.y));
}

// Records outside the world's height are dropped, and a later record for the same cell wins. Edits
// are stored directly, without set_block, because no chunk is loaded yet and loading should not
// mark the world dirty.
BlockWorld world_from_save(std::uint32_t seed, std::span<EditRecord const> records)
{
    BlockWorld world;
    world.seed = seed;
    for (auto const& record : records) {
        if (!in_world_height(record.y))
            continue;
        record_edit(world, { record.x, record.y, record.z }, known_block(record.block));
    }
    // Comes after the edits so that they are included. find_spawn searches this chunk.
    chunk_or_generate(world, 0, 0);
    return world;
}

std::vector<EditRecord> edit_records(BlockWorld const& world)
{
    std::vector<EditRecord> out;
    out.reserve(world.edits.size());
    for (auto const& [cell, block] : world.edits)
        out.push_back({ cell.x, cell.y, cell.z, block });
    return out;
}

// A chunk already loaded is left untouched. A new one gets its saved edits before it enters the
// map, so other code never sees the bare terrain.
void chunk_or_generate(BlockWorld& world, std::int32_t cx, std::int32_t cz)
{
    if (world.chunks.contains({ cx, cz }))
        return;
    auto blocks = generate_chunk(cx, cz, world.seed);
    if (auto const cells = world.edited_cells.find({ cx, cz }); cells != world.edited_cells.end()) {
        for (auto const& cell : cells->second) {
            if (auto const edit = world.edits.find(cell); edit != world.edits.end())
                (*blocks)[chunk_index(local_of(cell.x), cell.y, local_of(cell.z))] = edit->second;
        }
    }
    world.chunks.emplace(ChunkPosition { cx, cz }, LoadedChunk { std::move(blocks), {}, {}, false });
}

Block block_at(BlockWorld const& world, std::int32_t x, std::int32_t y, std::int32_t z)
{
    if (y < 0)
        return blocks::stone; // The ground below the world is solid.
    if (y >= world_height)
        return blocks::air;
    auto const* chunk = loaded_blocks(world, chunk_of(x), chunk_of(z));
    // Callers cannot tell an unloaded chunk from empty space by this result.
    if (chunk == nullptr)
        return blocks::air;
    return known_block((*chunk)[chunk_index(local_of(x), y, local_of(z))]);
}

// Lists the cell's own chunk and any neighbour sharing a side with it. Local x = 15 and z = 0 in
// chunk (0, 0) give (0, 0), (1, 0) and (0, -1); the diagonal chunk is not included.
std::vector<ChunkPosition> chunks_touched_by(CellPosition position)
{
    std::int32_t const cx = chunk_of(position.x);
    std::int32_t const cz = chunk_of(position.z);
    std::vector<ChunkPosition> out { { cx, cz } };
    if (local_of(position.x) == 15)
        out.push_back({ cx + 1, cz });
    else if (local_of(position.x) == 0)
        out.push_back({ cx - 1, cz });
    if (local_of(position.z) == 15)
        out.push_back({ cx, cz + 1 });
    else if (local_of(position.z) == 0)
        out.push_back({ cx, cz - 1 });
    return out;
}

// Returns false and changes nothing if the height is out of range or the chunk is not loaded.
// Meshes are rebuilt last so that they are made from the new block.
bool set_block(BlockWorld& world, CellPosition position, Block block)
{
    // The bottom layer can never change, by breaking or by placing.
    if (position.y < 1 || position.y >= world_height)
        return false;
    auto const found = world.chunks.find({ chunk_of(position.x), chunk_of(position.z) });
    if (found == world.chunks.end())
        return false;
    (*found->second.blocks)[chunk_index(local_of(position.x), position.y, local_of(position.z))] = block;
    record_edit(world, position, block);
    world.dirty = true;
    for (auto const chunk : chunks_touched_by(position))
        build_chunk_mesh(world, chunk.cx, chunk.cz);
    return true;
}

// Checks a disc, not a square: radius 1 needs five chunks, since a diagonal has squared distance
// 2.
bool chunks_ready_around(BlockWorld const& world, std::int32_t cx, std::int32_t cz, int radius)
{
    for (int dz = -radius; dz <= radius; ++dz) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dz * dz <= radius * radius && !world.chunks.contains({ cx + dx, cz + dz }))
                return false;
        }
    }
    return true;
}

// Takes the first suitable column of chunk (0, 0), going along x within each z. The highest block
// that is not air must be sand or grass, so columns topped by water or leaves are passed over.
glm::vec3 find_spawn(BlockWorld const& world)
{
    for (int z = 0; z < chunk_side; ++z) {
        for (int x = 0; x < chunk_side; ++x) {
            int y = world_height - 1;
            while (y >= 0 && block_at(world, x, y, z) == blocks::air)
                --y;
            if (y < 0)
                continue;
            Block const top = block_at(world, x, y, z);
            bool const open = block_at(world, x, y + 1, z) == blocks::air && block_at(world, x, y + 2, z) == blocks::air
                && block_at(world, x, y + 3, z) == blocks::air;
            // The returned height y + 1 is the top face of the ground block, and the halves centre
            // the point on it.
            if (y >= sea_level && (top == blocks::sand || top == blocks::grass) && open)
                return { static_cast<float>(x) + 0.5F, static_cast<float>(y + 1), static_cast<float>(z) + 0.5F };
        }
    }
    // Fixed fallback, also reached when the chunk is not loaded and every column reads as air.
    return { 8.5F, 40.0F, 8.5F };
}

// Meshes missing chunks within 6 of the centre, nearest first, and builds at most budget of them
// per call. The rest wait for later calls. Distant chunks are dropped even with a budget of 0.
void stream_chunks(BlockWorld& world, std::int32_t cx, std::int32_t cz, std::uint64_t budget)
{
    auto const meshed = [&](std::int32_t x, std::int32_t z) {
        auto const found = world.chunks.find({ x, z });
        return found != world.chunks.end() && found->second.meshed;
    };
    struct Candidate {
        int distance;
        ChunkPosition chunk;
    };
    std::vector<Candidate> candidates;
    for (int dz = -6; dz <= 6; ++dz) {
        for (int dx = -6; dx <= 6; ++dx) {
            int const d = dx * dx + dz * dz;
            if (d <= 36 && !meshed(cx + dx, cz + dz))
                candidates.push_back({ d, { cx + dx, cz + dz } });
        }
    }
    // The stable sort keeps the scan order among equal distances, so the build order is
    // repeatable.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](Candidate const& a, Candidate const& b) { return a.distance < b.distance; });
    std::uint64_t built = 0;
    for (auto const& candidate : candidates) {
        if (built >= budget)
            break;
        // Looked up again in case an earlier build in this loop has already meshed it; skipping
        // costs no budget.
        if (meshed(candidate.chunk.cx, candidate.chunk.cz))
            continue;
        build_chunk_mesh(world, candidate.chunk.cx, candidate.chunk.cz);
        ++built;
    }
    // Chunks are kept out to 7 but built only out to 6, so stepping back and forth over one chunk
    // border does not discard and rebuild them. An offset of (7, 0) gives 49 and stays, while (7,
    // 1) gives 50 and goes. The 64-bit differences cannot overflow.
    std::erase_if(world.chunks, [&](auto const& entry) {
        std::int64_t const dx = std::int64_t { entry.first.cx } - cx;
        std::int64_t const dz = std::int64_t { entry.first.cz } - cz;
        return dx * dx + dz * dz > 49;
    });
}

namespace {

// Rounds down, so -0.5 lands in cell -1 and not 0. Values beyond the 32-bit range are clamped and
// NaN gives 0, which keeps the cast defined.
std::int32_t floor_cell(float value)
{
    float const floored = std::floor(value);
    if (std::isnan(floored))
        return 0;
    if (floored <= -2147483648.0F)
        return std::numeric_limits<std::int32_t>::min();
    if (floored >= 2147483648.0F)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(floored);
}

} // namespace

// Walks from cell to cell along the ray, crossing one face at a time, so no block is stepped over.
// Distances count in lengths of direction, so max_distance is in blocks only for a unit vector.
// The cell holding the origin is not tested.
std::optional<RaycastHit> raycast_block(BlockWorld const& world, glm::vec3 origin, glm::vec3 direction,
                                        float max_distance)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    std::array<std::int32_t, 3> cell { floor_cell(origin.x), floor_cell(origin.y), floor_cell(origin.z) };
    std::array<std::int32_t, 3> step {};
    std::array<float, 3> t_max {};
    std::array<float, 3> t_delta {};
    for (int axis = 0; axis < 3; ++axis) {
        float const component = direction[axis];
        auto const position = static_cast<float>(cell[static_cast<std::size_t>(axis)]);
        auto const i = static_cast<std::size_t>(axis);
        // t_max is the ray distance to the next face on this axis and t_delta the distance between
        // faces. From x = 0.25 with component 0.5, the first face is at 0.75 / 0.5 = 1.5 and the
        // next at 3.5.
        if (component > 0.0F) {
            step[i] = 1;
            t_max[i] = (position + 1.0F - origin[axis]) / component;
            t_delta[i] = 1.0F / std::fabs(component);
        } else if (component < 0.0F) {
            step[i] = -1;
            t_max[i] = (position - origin[axis]) / component;
            t_delta[i] = 1.0F / std::fabs(component);
        } else {
            t_max[i] = infinity;
            t_delta[i] = infinity;
        }
    }
    while (true) {
        // The nearest face is crossed first. On ties x goes before y and y before z.
        std::size_t axis = 1;
        if (t_max[0] <= t_max[1] && t_max[0] <= t_max[2])
            axis = 0;
        else if (t_max[2] < t_max[1])
            axis = 2;
        // An infinite t_max ends the walk even for an infinite reach: a zero direction never steps.
        if (!(t_max[axis] <= max_distance) || t_max[axis] == infinity)
            return std::nullopt;
        // The cell just left shares a face with the one hit and is returned with it.
        CellPosition const before { cell[0], cell[1], cell[2] };
        cell[axis] += step[axis];
        Block const block = block_at(world, cell[0], cell[1], cell[2]);
        // Rays pass through water as they do through air. Below the world block_at returns stone,
        // so a ray can hit at y = -1, a height set_block refuses to change.
        if (block != blocks::air && block != blocks::water)
            return RaycastHit { { cell[0], cell[1], cell[2] }, before };
        t_max[axis] += t_delta[axis];
    }
}

} // namespace orvane::tarrow
