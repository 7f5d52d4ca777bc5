/*
 * Builds the mesh of chunk (0, 0) from a few hand-placed blocks and checks the resulting quads:
 * how many there are, where they lie, and their colours and texture coordinates. A test empties
 * the chunk, puts its blocks in, meshes it once and then cuts the vertex lists back into quads.
 * Blocks have to be placed before meshing, as the mesh is not rebuilt by a later change. The last
 * test feeds the mesh builder directly to pin its size limit and colour conversion.
 */
#include <orvane/tarrow/chunk_mesh.hpp>
#include <orvane/tarrow/world.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvane::tarrow {
namespace {

// A world whose chunk (0, 0) is empty, ready for hand-placed blocks; its neighbours hold terrain.
BlockWorld empty_chunk_world()
{
    auto world = world_from_save(0, {});
    // Only this chunk is cleared, so blocks at its border can still be hidden by terrain next
    // door. Tests that count single faces therefore stay well inside, around x 4 to 9 and z 5 to
    // 6.
    world.chunks.at({ 0, 0 }).blocks->fill(blocks::air);
    return world;
}

// Writes straight into the block array of chunk (0, 0). The coordinates are local (x and z 0 to
// 15, y 0 to 95) and are not checked here.
void put(BlockWorld& world, int x, int y, int z, Block block)
{
    (*world.chunks.at({ 0, 0 }).blocks)[chunk_index(x, y, z)] = block;
}

struct Quad {
    std::array<gamekit::Vertex, 4> corners;
};

// Relies on each quad owning four consecutive vertices. The quads are copies, so they stay valid
// after the meshes are gone.
std::vector<Quad> quads_of(std::vector<gamekit::Mesh> const& meshes)
{
    std::vector<Quad> out;
    for (auto const& mesh : meshes) {
        // Written as i + 3 < size because size() - 3 would wrap around for an empty mesh.
        for (std::size_t i = 0; i + 3 < mesh.vertices.size(); i += 4)
            out.push_back({ { mesh.vertices[i], mesh.vertices[i + 1], mesh.vertices[i + 2], mesh.vertices[i + 3] } });
    }
    return out;
}

// The quads lying in one plane (axis 0, 1 or 2 at `value`).
std::vector<Quad> quads_in_plane(std::vector<Quad> const& quads, std::size_t axis, float value)
{
    std::vector<Quad> out;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(out), [&](Quad const& quad) {
        // Exact comparison works because block corners lie on small whole numbers, which a float
        // holds exactly. All four corners must match, or faces that merely touch the plane would
        // count.
        return std::all_of(quad.corners.begin(), quad.corners.end(),
                           [&](gamekit::Vertex const& v) { return v.position[axis] == value; });
    });
    return out;
}

// The returned reference points into the world, so it must not outlive it.
LoadedChunk const& meshed_chunk(BlockWorld& world)
{
    build_chunk_mesh(world, 0, 0);
    return world.chunks.at({ 0, 0 });
}

TEST(BuildChunkMesh, DrawsOnlyExposedFaces)
{
    struct Case {
        char const* what;
        std::vector<std::tuple<int, int, int, Block>> blocks;
        std::size_t opaque;
        std::size_t transparent;
    };
    // A lone block has 6 faces and a touching pair 12. Two stones hide both shared faces (10),
    // glass beside water hides only the water's (11), and stone beside glass hides only the
    // glass's (6 and 5). At y 0 the bottom face is left out, while at y 95 the top is still drawn.
    std::vector<Case> const cases {
        { "stone in the air", { { 5, 48, 5, blocks::stone } }, 6, 0 },
        { "stone on the floor", { { 5, 0, 5, blocks::stone } }, 5, 0 },
        { "stone at the top of the world", { { 5, 95, 5, blocks::stone } }, 6, 0 },
        { "two stones side by side", { { 5, 48, 5, blocks::stone }, { 6, 48, 5, blocks::stone } }, 10, 0 },
        { "two glass side by side", { { 5, 48, 5, blocks::glass }, { 6, 48, 5, blocks::glass } }, 0, 10 },
        { "glass beside water", { { 5, 48, 5, blocks::glass }, { 6, 48, 5, blocks::water } }, 0, 11 },
        { "two water side by side", { { 5, 48, 5, blocks::water }, { 6, 48, 5, blocks::water } }, 0, 10 },
        { "stone beside glass", { { 5, 48, 5, blocks::stone }, { 6, 48, 5, blocks::glass } }, 6, 5 },
        { "unknown byte", { { 5, 48, 5, 42 } }, 0, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case, so that blocks from the previous one cannot hide faces.
        auto world = empty_chunk_world();
        for (auto const& [x, y, z, block] : c.blocks)
            put(world, x, y, z, block);
        auto const& chunk = meshed_chunk(world);
        EXPECT_TRUE(chunk.meshed);
        EXPECT_EQ(quads_of(chunk.opaque_meshes).size(), c.opaque);
        EXPECT_EQ(quads_of(chunk.transparent_meshes).size(), c.transparent);
        for (auto const* list : { &chunk.opaque_meshes, &chunk.transparent_meshes }) {
            // Four vertices and six indices per quad, cross-multiplied to avoid a division: 6
            // quads give 36 * 4 = 24 * 6.
            for (auto const& mesh : *list)
                EXPECT_EQ(mesh.indices.size() * 4, mesh.vertices.size() * 6);
        }
    }
}

TEST(BuildChunkMesh, GlassShowsItsFaceTowardWaterButWaterNotTowardGlass)
{
    auto world = empty_chunk_world();
    put(world, 5, 48, 5, blocks::glass);
    put(world, 6, 48, 5, blocks::water);
    // x = 6 is the plane between the two blocks, where each could have drawn a face. The alpha
    // tells whose it is: 0.45 * 255 = 114.75, cut to 114.
    auto const shared = quads_in_plane(quads_of(meshed_chunk(world).transparent_meshes), 0, 6.0F);
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(shared[0].corners[0].color[3], 114) << "the glass face (alpha 0.45)";
}

TEST(BuildChunkMesh, ColoursByShadeJitterAndAlpha)
{
    // (5, 48, 5): (13 * 5 + 3 * 48 + 7 * 5) mod 7 = 6, jitter 1.00.
    auto world = empty_chunk_world();
    put(world, 5, 48, 5, blocks::stone);
    put(world, 9, 48, 5, blocks::water);
    auto const& chunk = meshed_chunk(world);
    auto const stone_top = quads_in_plane(quads_of(chunk.opaque_meshes), 1, 49.0F);
    ASSERT_EQ(stone_top.size(), 1U);
    for (auto const& corner : stone_top[0].corners)
        EXPECT_EQ(corner.color, (std::array<std::uint8_t, 4> { 255, 255, 255, 255 }));
    auto const stone_bottom = quads_in_plane(quads_of(chunk.opaque_meshes), 1, 48.0F);
    ASSERT_EQ(stone_bottom.size(), 1U);
    // The bottom face is shaded by 0.55; with jitter 1.00 and open corners nothing else darkens
    // it.
    EXPECT_EQ(stone_bottom[0].corners[0].color[0], gamekit::channel_byte(0.55F));
    auto const water_top = quads_in_plane(quads_of(chunk.transparent_meshes), 1, 49.0F);
    ASSERT_EQ(water_top.size(), 1U);
    EXPECT_EQ(water_top[0].corners[0].color[3], 183);
    // Jitter of (9, 48, 5): (65 + 144 + 63) mod 7 = 6 as well, and a negative sum still lands in 0..6.
    EXPECT_EQ(water_top[0].corners[0].color[0], 255);
}

TEST(BuildChunkMesh, DarkensCornersByTheirNeighbours)
{
    // The top face of a stone at (5, 48, 5); its first corner (0, 1, 1) samples side (4, 49, 5), side (5, 49, 6)
    // and the diagonal (4, 49, 6).
    struct Case {
        char const* what;
        std::vector<std::tuple<int, int, int, Block>> around;
        float occlusion;
    };
    // Each darkening neighbour takes 0.15 off: one gives 0.85, two give 0.70. Two sides close the
    // corner completely, so it drops to 0.55 whether or not the diagonal is filled.
    std::vector<Case> const cases {
        { "open", {}, 1.0F },
        { "diagonal only", { { 4, 49, 6, blocks::dirt } }, 0.85F },
        { "one side", { { 4, 49, 5, blocks::dirt } }, 0.85F },
        { "one side and the diagonal", { { 4, 49, 5, blocks::dirt }, { 4, 49, 6, blocks::leaves } }, 0.70F },
        { "both sides", { { 4, 49, 5, blocks::dirt }, { 5, 49, 6, blocks::dirt } }, 0.55F },
        { "both sides and the diagonal", { { 4, 49, 5, blocks::dirt }, { 5, 49, 6, blocks::dirt }, { 4, 49, 6, blocks::dirt } }, 0.55F },
        { "glass and water never darken", { { 4, 49, 5, blocks::glass }, { 5, 49, 6, blocks::water }, { 4, 49, 6, blocks::glass } }, 1.0F },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto world = empty_chunk_world();
        put(world, 5, 48, 5, blocks::stone);
        for (auto const& [x, y, z, block] : c.around)
            put(world, x, y, z, block);
        auto const top = quads_in_plane(quads_of(meshed_chunk(world).opaque_meshes), 1, 49.0F);
        // The plane y = 49 also holds the bottom faces of the blocks around, so the top face is
        // looked up by its first corner: (5, 48, 5) + (0, 1, 1) = (5, 49, 6).
        auto const face = std::find_if(top.begin(), top.end(), [](Quad const& quad) {
            return quad.corners[0].position == std::array<float, 3> { 5, 49, 6 };
        });
        ASSERT_NE(face, top.end());
        EXPECT_EQ(face->corners[0].color[0], gamekit::channel_byte(1.0F * 1.0F * c.occlusion));
        EXPECT_EQ(face->corners[2].color[0], 255) << "the opposite corner stays open";
    }
}

TEST(BuildChunkMesh, TexturesGrassByFace)
{
    auto world = empty_chunk_world();
    put(world, 5, 48, 5, blocks::grass);
    auto const quads = quads_of(meshed_chunk(world).opaque_meshes);
    // A tile is 0.25 wide, or 32 of these steps, and its coordinates are pulled in by one step at
    // each edge. Tile 0 thus runs from 1/128 to 31/128. These fractions are exact in binary, so
    // they can be compared with ==.
    float const texel = 1.0F / 128.0F;
    auto const top = quads_in_plane(quads, 1, 49.0F);
    ASSERT_EQ(top.size(), 1U);
    EXPECT_EQ(top[0].corners[0].uv, (std::array<float, 2> { texel, texel })) << "tile 0";
    EXPECT_EQ(top[0].corners[2].uv, (std::array<float, 2> { 0.25F - texel, 0.25F - texel }));
    auto const bottom = quads_in_plane(quads, 1, 48.0F);
    ASSERT_EQ(bottom.size(), 1U);
    EXPECT_EQ(bottom[0].corners[0].uv, (std::array<float, 2> { 0.5F + texel, texel })) << "tile 2";
    // The side at x = 5 has corners at y 48 and 49. The texture's v grows downwards, so the upper
    // corners get the small value.
    auto const side = quads_in_plane(quads, 0, 5.0F);
    ASSERT_EQ(side.size(), 1U);
    for (auto const& corner : side[0].corners) {
        // Tile 1, with row 0 (the grass fringe) at the upper edge.
        EXPECT_GE(corner.uv[0], 0.25F);
        EXPECT_LE(corner.uv[0], 0.5F);
        EXPECT_EQ(corner.uv[1], corner.position[1] == 49.0F ? texel : 0.25F - texel);
    }
}

TEST(BuildChunkMesh, SplitsPassesPastTenThousandQuads)
{
    auto world = empty_chunk_world();
    // A 3-D checkerboard over 40 layers: every stone shows all six faces, far more than one mesh holds.
    for (int y = 1; y <= 40; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                if ((x + y + z) % 2 == 0)
                    put(world, x, y, z, blocks::stone);
            }
        }
    }
    auto const& chunk = meshed_chunk(world);
    ASSERT_GE(chunk.opaque_meshes.size(), 2U);
    std::size_t quads = 0;
    for (auto const& mesh : chunk.opaque_meshes) {
        EXPECT_LE(mesh.vertices.size(), 40'000U);
        EXPECT_LE(mesh.indices.size(), 60'000U);
        // Indices are local to their own mesh. With at most 40,000 vertices they fit in 16 bits,
        // which is why one mesh must not grow without limit.
        EXPECT_LT(*std::max_element(mesh.indices.begin(), mesh.indices.end()), mesh.vertices.size());
        quads += mesh.vertices.size() / 4;
    }
    // A mesh is filled to the limit before the next one is opened.
    EXPECT_EQ(chunk.opaque_meshes.front().vertices.size(), 40'000U);
    EXPECT_GT(quads, 10'000U);
}

TEST(PushQuad, ClosesTheMeshAtTenThousandQuads)
{
    MeshBuilder builder;
    std::array<glm::vec3, 4> const positions {};
    std::array<glm::vec2, 4> const uvs {};
    std::array<gamekit::ColorF, 4> const colors { { { 1.5F, -1.0F, 0.5F, 1.0F }, {}, {}, {} } };
    // One quad past the limit, so the second mesh holds exactly one and its indices start again at
    // 0. The last index of the full mesh is 9,999 * 4 + 3 = 39,999.
    for (int i = 0; i < 10'001; ++i)
        push_quad(builder, positions, uvs, colors);
    auto const meshes = finish_meshes(builder);
    ASSERT_EQ(meshes.size(), 2U);
    EXPECT_EQ(meshes[0].vertices.size(), 40'000U);
    EXPECT_EQ(meshes[0].indices.size(), 60'000U);
    EXPECT_EQ(meshes[1].indices, (std::vector<std::uint16_t> { 0, 1, 2, 0, 2, 3 }));
    EXPECT_EQ(meshes[0].indices[59'999], 39'999);
    EXPECT_EQ(meshes[0].vertices[0].color, (std::array<std::uint8_t, 4> { 255, 0, 127, 255 })) << "clamped, truncated";
    // A builder that got no quads yields no mesh at all, not an empty one.
    MeshBuilder empty;
    EXPECT_TRUE(finish_meshes(empty).empty());
}

} // namespace
} // namespace orvane::tarrow
