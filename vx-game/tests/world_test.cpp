/*
 * Exercises the block world without a window: loading from saved edits, reading and changing
 * blocks, streaming chunks, choosing a spawn point and casting rays. Edits are kept apart from
 * chunks and laid over the generated terrain each time a chunk is made, which is how a change
 * outlives unloading. A chunk can be loaded without being meshed, and the tests tell the two
 * states apart through its meshed flag. Reading never loads anything, while meshing a chunk also
 * generates its side neighbours.
 */
#include <orvane/tarrow/terrain.hpp>
#include <orvane/tarrow/world.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvane::tarrow {
namespace {

// Writes straight into a loaded chunk, without recording an edit or meshing: a fixture, not a player's change.
void put(BlockWorld& world, std::int32_t x, std::int32_t y, std::int32_t z, Block block)
{
    (*world.chunks.at({ chunk_of(x), chunk_of(z) }).blocks)[chunk_index(local_of(x), y, local_of(z))] = block;
}

// The chunk is generated first because at() throws for a missing key. The fill also removes the
// bottom stone layer and records no edit, so reloading the chunk would bring its terrain back.
void clear_chunk(BlockWorld& world, std::int32_t cx, std::int32_t cz)
{
    chunk_or_generate(world, cx, cz);
    world.chunks.at({ cx, cz }).blocks->fill(blocks::air);
}

// Puts records in a fixed order so that tests do not depend on how the world stores its edits. The
// block is left out of the key, which is enough as long as each cell has one record.
std::vector<EditRecord> sorted(std::vector<EditRecord> records)
{
    std::sort(records.begin(), records.end(), [](EditRecord const& a, EditRecord const& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    });
    return records;
}

TEST(WorldFromSave, KeepsTheLastEditPerCellAndDropsCellsOutsideTheWorld)
{
    // Cell (1, 50, 1) comes twice and the later block, 8, wins. Heights 96 and -1 lie outside the
    // world and are dropped. Blocks 200 and 11 are not known kinds and turn into air, but their
    // records stay.
    std::vector<EditRecord> const records { { 1, 50, 1, 3 },  { 1, 50, 1, 8 },   { 2, 96, 2, 3 },   { 2, -1, 2, 3 },
                                            { 3, 10, -3, 200 }, { -20, 0, 7, 10 }, { 0, 95, 0, 11 } };
    auto const world = world_from_save(42, records);
    EXPECT_EQ(world.seed, 42U);
    EXPECT_FALSE(world.dirty);
    EXPECT_EQ(world.chunks.size(), 1U) << "only chunk (0, 0) is loaded at creation";
    EXPECT_TRUE(world.chunks.contains({ 0, 0 }));
    EXPECT_EQ(sorted(edit_records(world)),
              (std::vector<EditRecord> { { -20, 0, 7, 10 }, { 0, 95, 0, 0 }, { 1, 50, 1, 8 }, { 3, 10, -3, 0 } }));
    EXPECT_EQ(block_at(world, 1, 50, 1), blocks::planks) << "edits are laid over the generated chunk";
    EXPECT_EQ(block_at(world, 0, 95, 0), blocks::air);
    // Each chunk takes its own edits when it is generated, also those of the bottom layer.
    auto later = world_from_save(42, records);
    // Chunk coordinates round down: x = -20 belongs to chunk -2 at local 12, and z = -3 to chunk
    // -1 at local 13. Truncating towards zero would pick the wrong chunks.
    chunk_or_generate(later, -2, 0);
    chunk_or_generate(later, 0, -1);
    EXPECT_EQ(block_at(later, -20, 0, 7), blocks::bricks);
    EXPECT_EQ(block_at(later, 3, 10, -3), blocks::air) << "block 200 was recorded as Air, over the stone";
    // Comparing the whole chunk with freshly generated terrain, changed in just one cell, shows
    // that edits belonging to other chunks did not leak in.
    auto plain = *generate_chunk(-2, 0, 42);
    plain[chunk_index(12, 0, 7)] = blocks::bricks;
    EXPECT_EQ(*later.chunks.at({ -2, 0 }).blocks, plain) << "nothing but its own edit changed";
    EXPECT_TRUE(edit_records(world_from_save(1, {})).empty());
}

TEST(BlockAt, AnswersOutsideTheLoadedWorld)
{
    // Height decides before loading does: below 0 is stone and above 95 is air, whatever is
    // loaded. Only between them does a missing chunk matter, and it reads as air.
    auto const world = world_from_save(0, {});
    EXPECT_EQ(block_at(world, 500, -1, 500), blocks::stone) << "below the world is solid, loaded or not";
    EXPECT_EQ(block_at(world, 3, 96, 3), blocks::air);
    EXPECT_EQ(block_at(world, 500, 10, 500), blocks::air) << "an unloaded chunk reads as air";
    EXPECT_EQ(block_at(world, 3, 0, 3), blocks::stone);
    EXPECT_TRUE(world.chunks.size() == 1) << "reading never generates";
}

TEST(SetBlock, WritesOnlyInsideTheChangeableWorld)
{
    // Changes are accepted from y = 1 to 95 in loaded chunks. A refused call must leave the dirty
    // flag and the edits untouched, or the world would count as changed when nothing happened.
    auto world = world_from_save(0, {});
    EXPECT_FALSE(set_block(world, { 3, 0, 3 }, blocks::air)) << "the bottom layer never changes";
    EXPECT_EQ(block_at(world, 3, 0, 3), blocks::stone);
    EXPECT_FALSE(set_block(world, { 3, 96, 3 }, blocks::stone));
    EXPECT_FALSE(set_block(world, { 300, 50, 3 }, blocks::stone)) << "chunk not loaded";
    EXPECT_FALSE(world.dirty);
    EXPECT_TRUE(world.edits.empty());

    EXPECT_TRUE(set_block(world, { 3, 95, 3 }, blocks::glass));
    EXPECT_EQ(block_at(world, 3, 95, 3), blocks::glass);
    EXPECT_TRUE(world.dirty);
    EXPECT_TRUE(world.chunks.at({ 0, 0 }).meshed) << "a change rebuilds the chunk's meshes";
    // Breaking a placed block leaves an Air edit: edits are never removed.
    EXPECT_TRUE(set_block(world, { 3, 95, 3 }, blocks::air));
    // The air record is needed where a block of the generated terrain was broken: without it, the
    // block would return when the chunk is next generated.
    EXPECT_EQ(edit_records(world), (std::vector<EditRecord> { { 3, 95, 3, 0 } }));
}

TEST(SetBlock, RebuildsTheChunkThenTheSideNeighboursItTouches)
{
    struct Case {
        CellPosition cell;
        std::vector<ChunkPosition> rebuilt;
    };
    // The order is part of the expectation: the cell's own chunk, then the neighbour along x, then
    // the one along z. Cell (31, 16) is in chunk (1, 1) at local (15, 0), so it touches (2, 1) and
    // (1, 0). Local coordinates from 1 to 14 touch no neighbour.
    std::vector<Case> const cases {
        { { 31, 40, 16 }, { { 1, 1 }, { 2, 1 }, { 1, 0 } } },
        { { 0, 40, 0 }, { { 0, 0 }, { -1, 0 }, { 0, -1 } } },
        { { -1, 40, -1 }, { { -1, -1 }, { 0, -1 }, { -1, 0 } } },
        { { 5, 40, 15 }, { { 0, 0 }, { 0, 1 } } },
        { { 16, 40, 7 }, { { 1, 0 }, { 0, 0 } } },
        { { 7, 40, 7 }, { { 0, 0 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell.x << "," << c.cell.z);
        EXPECT_EQ(chunks_touched_by(c.cell), c.rebuilt);
    }
    // The diagonal neighbour is left alone.
    auto world = world_from_save(0, {});
    // The chunk has to be loaded first, since set_block refuses a cell in a missing one. Its
    // neighbours (2, 1) and (1, 0) are left to the rebuild, which must generate them.
    chunk_or_generate(world, 1, 1);
    ASSERT_TRUE(set_block(world, { 31, 40, 16 }, blocks::stone));
    for (auto const chunk : { ChunkPosition { 1, 1 }, ChunkPosition { 2, 1 }, ChunkPosition { 1, 0 } })
        EXPECT_TRUE(world.chunks.at(chunk).meshed);
    EXPECT_FALSE(world.chunks.at({ 0, 0 }).meshed);
    EXPECT_FALSE(world.chunks.at({ 2, 0 }).meshed) << "generated as a side neighbour, never rebuilt";
}

TEST(StreamChunks, MeshesNearestFirstWithinTheBudget)
{
    auto world = world_from_save(0, {});
    // The budget counts chunks to mesh. Meshing one needs its four side neighbours loaded, so a
    // budget of 1 leaves 1 + 4 = 5 chunks in the world.
    stream_chunks(world, 0, 0, 1);
    EXPECT_TRUE(world.chunks.at({ 0, 0 }).meshed);
    // Its side neighbours were generated for the build, but not meshed.
    EXPECT_EQ(world.chunks.size(), 5U);
    EXPECT_FALSE(world.chunks.at({ 1, 0 }).meshed);

    // A chunk that is already meshed costs no budget, so both builds go to the next ring. Equal
    // distances are taken by rising z, then rising x, which leaves (1, 0) waiting.
    stream_chunks(world, 0, 0, 2);
    // Distance 1 in scan order: (0, -1) then (-1, 0).
    EXPECT_TRUE(world.chunks.at({ 0, -1 }).meshed);
    EXPECT_TRUE(world.chunks.at({ -1, 0 }).meshed);
    EXPECT_FALSE(world.chunks.at({ 1, 0 }).meshed);

    // The disc of radius 6 holds 113 chunks, so 1000 lets the call finish all of them.
    stream_chunks(world, 0, 0, 1000);
    for (int dz = -6; dz <= 6; ++dz) {
        for (int dx = -6; dx <= 6; ++dx) {
            if (dx * dx + dz * dz <= 36) {
                EXPECT_TRUE(world.chunks.at({ dx, dz }).meshed);
            }
        }
    }
    EXPECT_TRUE(chunks_ready_around(world, 0, 0, 6));
}

TEST(StreamChunks, BudgetZeroOnlyUnloads)
{
    auto world = world_from_save(0, {});
    chunk_or_generate(world, 7, 0);
    chunk_or_generate(world, 5, 5);
    // A side neighbour of a chunk within radius 6 lies at squared distance 49 at most, as (7, 0)
    // does beside (6, 0). Keeping chunks up to 49 prevents neighbours generated for meshing from
    // being dropped and made again.
    stream_chunks(world, 0, 0, 0);
    // (7, 0) lies at squared distance 49, kept; (5, 5) at 50, dropped.
    EXPECT_TRUE(world.chunks.contains({ 7, 0 }));
    EXPECT_FALSE(world.chunks.contains({ 5, 5 }));
    EXPECT_EQ(world.chunks.size(), 2U);
    // Positions here are chunk coordinates, so centring on chunk 100 puts both remaining chunks
    // out of range.
    stream_chunks(world, 100, 0, 0);
    EXPECT_TRUE(world.chunks.empty());
}

TEST(StreamChunks, AnEditSurvivesUnloadAndReload)
{
    auto world = world_from_save(0, {});
    stream_chunks(world, 0, 0, 200);
    // Cell (20, -9) is in chunk (1, -1), at local (4, 7). The budget of 200 above has loaded it;
    // otherwise the change would be refused.
    ASSERT_TRUE(set_block(world, { 20, 60, -9 }, blocks::bricks));
    // With a budget of 0 this call only unloads. The next lines confirm that the chunk is really
    // gone, so the bricks found at the end must come from the stored edit.
    stream_chunks(world, 40, 0, 0);
    ASSERT_FALSE(world.chunks.contains({ 1, -1 }));
    EXPECT_EQ(block_at(world, 20, 60, -9), blocks::air);
    stream_chunks(world, 0, 0, 200);
    ASSERT_TRUE(world.chunks.contains({ 1, -1 }));
    EXPECT_EQ(block_at(world, 20, 60, -9), blocks::bricks);
}

TEST(ChunksReadyAround, CountsLoadedChunksInTheDisc)
{
    auto world = world_from_save(0, {});
    // A negative radius describes an empty disc, which counts as ready. Radius 0 asks only for the
    // centre chunk. Chunks need to be loaded for this, not meshed: those added below never are.
    EXPECT_TRUE(chunks_ready_around(world, 0, 0, -1));
    EXPECT_TRUE(chunks_ready_around(world, 0, 0, 0));
    EXPECT_FALSE(chunks_ready_around(world, 0, 0, 1));
    for (auto const& [cx, cz] : { std::pair { 1, 0 }, std::pair { -1, 0 }, std::pair { 0, 1 }, std::pair { 0, -1 } })
        chunk_or_generate(world, cx, cz);
    EXPECT_TRUE(chunks_ready_around(world, 0, 0, 1)) << "the diagonals lie outside radius 1";
    EXPECT_FALSE(chunks_ready_around(world, 5, 5, 0));
}

TEST(FindSpawn, StandsOnTheFirstOpenDryColumn)
{
    auto world = world_from_save(0, {});
    auto const spawn = find_spawn(world);
    auto const x = static_cast<std::int32_t>(std::floor(spawn.x));
    auto const y = static_cast<std::int32_t>(spawn.y);
    auto const z = static_cast<std::int32_t>(std::floor(spawn.z));
    // The fraction 0.5 puts the player in the middle of the column. The y value is the first open
    // cell, so the ground is one below it.
    EXPECT_EQ(spawn.x - static_cast<float>(x), 0.5F);
    Block const ground = block_at(world, x, y - 1, z);
    EXPECT_TRUE(ground == blocks::grass || ground == blocks::sand);
    // Water reaches y = 34, so ground at 34 is the lowest that is not covered by it.
    EXPECT_GE(y - 1, 34);
    for (int above = 0; above < 3; ++above)
        EXPECT_EQ(block_at(world, x, y + above, z), blocks::air);

    // Water on top of every column: no column qualifies.
    for (int cz = 0; cz < 16; ++cz) {
        for (int cx = 0; cx < 16; ++cx)
            put(world, cx, 90, cz, blocks::water);
    }
    EXPECT_EQ(find_spawn(world), glm::vec3(8.5F, 40.0F, 8.5F));
    world.chunks.clear();
    EXPECT_EQ(find_spawn(world), glm::vec3(8.5F, 40.0F, 8.5F)) << "nothing loaded reads as air";
}

TEST(RaycastBlock, StopsAtTheFirstSolidBlock)
{
    auto world = world_from_save(0, {});
    // An empty chunk leaves only the blocks placed below: a stone under three cells of water, and
    // a second stone standing alone at (8, 60, 8).
    clear_chunk(world, 0, 0);
    put(world, 3, 60, 3, blocks::stone);
    for (int y = 61; y <= 63; ++y)
        put(world, 3, y, 3, blocks::water);
    put(world, 8, 60, 8, blocks::stone);

    // In an expected hit the first cell is the block that was struck and the second is the cell
    // the ray was in just before, the one where a new block would go.
    struct Case {
        char const* what;
        glm::vec3 origin;
        glm::vec3 direction;
        float max;
        std::optional<RaycastHit> expected;
    };
    // From y = 61.5 downwards the face at 61 is 0.5 away: a reach of 0.5 hits and 0.49 misses. The
    // starting cell is never a hit, so a ray from inside the stone finds nothing. The diagonal ray
    // meets x = 8 and y = 61 at the same moment; x steps first, which makes (8, 61, 8) the cell
    // before the hit. A zero direction has to end even with a reach of 1e30. In the last case the
    // chunk is not loaded, yet y = -1 is solid.
    std::vector<Case> const cases {
        { "straight up through open air", { 3.5F, 64.5F, 3.5F }, { 0, 1, 0 }, 6, std::nullopt },
        { "down through water", { 3.5F, 66.5F, 3.5F }, { 0, -1, 0 }, 10, RaycastHit { { 3, 60, 3 }, { 3, 61, 3 } } },
        { "from inside a block", { 8.5F, 60.5F, 8.5F }, { 0, 1, 0 }, 6, std::nullopt },
        { "crossing exactly at the reach", { 8.5F, 61.5F, 8.5F }, { 0, -1, 0 }, 0.5F, RaycastHit { { 8, 60, 8 }, { 8, 61, 8 } } },
        { "crossing just past the reach", { 8.5F, 61.5F, 8.5F }, { 0, -1, 0 }, 0.49F, std::nullopt },
        { "along x", { 5.5F, 60.5F, 8.5F }, { 1, 0, 0 }, 6, RaycastHit { { 8, 60, 8 }, { 7, 60, 8 } } },
        { "against x", { 12.25F, 60.5F, 8.5F }, { -1, 0, 0 }, 6, RaycastHit { { 8, 60, 8 }, { 9, 60, 8 } } },
        { "diagonal", { 7.5F, 61.5F, 8.5F }, glm::vec3(0.70710677F, -0.70710677F, 0), 6, RaycastHit { { 8, 60, 8 }, { 8, 61, 8 } } },
        { "no direction", { 7.5F, 61.5F, 8.5F }, { 0, 0, 0 }, 1e30F, std::nullopt },
        { "into the ground below the world", { 20.5F, 0.5F, 20.5F }, { 0, -1, 0 }, 6, RaycastHit { { 20, -1, 20 }, { 20, 0, 20 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(raycast_block(world, c.origin, c.direction, c.max), c.expected);
    }
}

} // namespace
} // namespace orvane::tarrow
