// The block world of Voxmere Tarrow: unbounded in x and z, 96 blocks high, cut into 16 x 16 chunks that are
// generated from the seed on demand, kept near the player and meshed for drawing. Every change is recorded as
// an edit and laid over each freshly generated chunk, so a world is exactly its seed plus its edits. Runs on the
// game's one thread; nothing is locked. Knows nothing of OpenGL beyond holding mesh data and the atlas handle.
#pragma once

#include <orvane/gamekit/mesh.hpp>
#include <orvane/tarrow/blocks.hpp>
#include <orvane/tarrow/save_file.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace orvane::gamekit {
class Texture;
}

namespace orvane::tarrow {

struct ChunkPosition {
    std::int32_t cx = 0;
    std::int32_t cz = 0;
    friend bool operator==(ChunkPosition const&, ChunkPosition const&) = default;
};

struct CellPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    friend bool operator==(CellPosition const&, CellPosition const&) = default;
};

// Both maps hash with a key drawn once per run: nothing may rely on their iteration order, and a crafted set of
// coordinates cannot be made to collide.
struct KeyedHash {
    std::size_t operator()(ChunkPosition const& position) const;
    std::size_t operator()(CellPosition const& position) const;
};

struct LoadedChunk {
    std::unique_ptr<Chunk> blocks;
    std::vector<gamekit::Mesh> opaque_meshes;
    std::vector<gamekit::Mesh> transparent_meshes;
    bool meshed = false;
};

struct BlockWorld {
    std::shared_ptr<gamekit::Texture const> atlas; // Every mesh built takes a reference.
    std::unordered_map<ChunkPosition, LoadedChunk, KeyedHash> chunks;
    std::unordered_map<CellPosition, Block, KeyedHash> edits; // Only grows; a later change replaces an earlier one.
    // The cells of `edits` per chunk, so generating a chunk costs its own edits, not all of them. Kept by
    // world_from_save and set_block.
    std::unordered_map<ChunkPosition, std::vector<CellPosition>, KeyedHash> edited_cells;
    std::uint32_t seed = 0;
    bool dirty = false; // Set by every successful set_block; the autosave clears it.
};

struct RaycastHit {
    CellPosition hit;    // The first solid block struck.
    CellPosition before; // The cell just before it, where a block is placed.
    friend bool operator==(RaycastHit const&, RaycastHit const&) = default;
};

// A world from a save's seed and edits (later records win; y outside 0..95 dropped; blocks outside 1..10 become
// Air), with chunk (0, 0) already loaded.
[[nodiscard]] BlockWorld world_from_save(std::uint32_t seed, std::span<EditRecord const> records);
// The edit map as save records, in no particular order.
[[nodiscard]] std::vector<EditRecord> edit_records(BlockWorld const& world);

// Generates the chunk when it is not loaded and lays its edits over it.
void chunk_or_generate(BlockWorld& world, std::int32_t cx, std::int32_t cz);
// Stone below the world, Air above it and in unloaded chunks. Never generates anything.
[[nodiscard]] Block block_at(BlockWorld const& world, std::int32_t x, std::int32_t y, std::int32_t z);
// Writes a block into a loaded chunk at y 1..95, records the edit, marks the world dirty and rebuilds the
// meshes of the chunk and of the side neighbours it touches. False (nothing changed) otherwise.
bool set_block(BlockWorld& world, CellPosition position, Block block);
// The chunks set_block rebuilds for a cell, in rebuild order: its own, then the x neighbour, then the z one.
[[nodiscard]] std::vector<ChunkPosition> chunks_touched_by(CellPosition position);

[[nodiscard]] bool chunks_ready_around(BlockWorld const& world, std::int32_t cx, std::int32_t cz, int radius);
// The first column of chunk (0, 0) with a dry, open Sand or Grass top at y >= 34; (8.5, 40, 8.5) without one.
[[nodiscard]] glm::vec3 find_spawn(BlockWorld const& world);
// Meshes at most `budget` chunks within squared distance 36 of (cx, cz), nearest first, then unloads every chunk
// beyond squared distance 49. The budget bounds the work of one frame.
void stream_chunks(BlockWorld& world, std::int32_t cx, std::int32_t cz, std::uint64_t budget);
// Walks the grid from `origin` along `direction` up to `max_distance` (in direction lengths); Water and Air are
// passed through, the origin's own cell is never tested.
[[nodiscard]] std::optional<RaycastHit> raycast_block(BlockWorld const& world, glm::vec3 origin, glm::vec3 direction,
                                                      float max_distance);

} // namespace orvane::tarrow
