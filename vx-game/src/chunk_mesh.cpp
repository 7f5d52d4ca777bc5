/*
 * Turns the blocks of one chunk into drawable meshes. build_chunk_mesh makes sure the chunk and
 * its four side neighbours exist, walks every cell, and for each face that can be seen computes
 * corner light and texture coordinates before handing the quad to push_quad. Quads collect in two
 * builders, opaque and transparent, because draw_world draws the two groups one after the other.
 * finish_meshes closes both, and the results replace the chunk's old meshes. Vertices are in world
 * coordinates, so a mesh needs no offset of its own when drawn.
 */
#include <orvane/tarrow/blocks.hpp>
#include <orvane/tarrow/chunk_mesh.hpp>
#include <orvane/tarrow/world.hpp>

namespace orvane::tarrow {
namespace {

constexpr std::size_t max_indices = max_quads_per_mesh * 6;

// Wrapping, like the generator's, so chunks at the far edge of the 32-bit range stay defined.
std::int32_t world_coordinate(std::int32_t chunk, int local)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(chunk) * 16U + static_cast<std::uint32_t>(local));
}

struct Face {
    std::array<glm::ivec3, 4> corners;
    glm::ivec3 normal;
    float shade;
    bool vertical; // One of the four side faces.
};

// The order of the entries is fixed: face_tile knows index 2 as the bottom and 3 as the top.
// Corners run counter-clockwise seen from outside the block, and a side face lists its two lower
// corners first, which is the order tile_uvs assumes when it puts v1 on the first two.
constexpr std::array<Face, 6> face_table { {
    { { { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 } } }, { -1, 0, 0 }, 0.78F, true },
    { { { { 1, 0, 1 }, { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 } } }, { 1, 0, 0 }, 0.70F, true },
    { { { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 0, 0, 1 } } }, { 0, -1, 0 }, 0.55F, false },
    { { { { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 }, { 0, 1, 0 } } }, { 0, 1, 0 }, 1.0F, false },
    { { { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 } } }, { 0, 0, -1 }, 0.86F, true },
    { { { { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 } } }, { 0, 0, 1 }, 0.72F, true },
} };

float block_alpha(Block block)
{
    if (block == blocks::water)
        return 0.72F;
    if (block == blocks::glass)
        return 0.45F;
    return 1.0F;
}

int face_tile(Block block, std::size_t face)
{
    bool const top = face == 3;
    bool const bottom = face == 2;
    switch (block) {
    case blocks::grass:
        return top ? 0 : bottom ? 2 : 1;
    case blocks::dirt:
        return 2;
    case blocks::stone:
        return 3;
    case blocks::sand:
        return 4;
    case blocks::water:
        return 5;
    case blocks::wood:
        return top || bottom ? 6 : 7;
    case blocks::leaves:
        return 8;
    case blocks::planks:
        return 9;
    case blocks::glass:
        return 10;
    default:
        return 11;
    }
}

// Decides whether a block draws its face towards a neighbour. Two glass or two water cells hide
// the face they share, so a pane or a lake has no inner walls. Where glass meets water only the
// glass draws, which avoids two faces in the same plane.
bool face_visible(Block block, Block neighbour)
{
    if (block == blocks::glass)
        return neighbour == blocks::air || neighbour == blocks::water;
    if (block == blocks::water)
        return neighbour == blocks::air;
    return is_see_through(neighbour);
}

// Reads blocks around one chunk: its own array directly, everything else through the world.
class Neighbourhood {
public:
    Neighbourhood(BlockWorld const& world, Chunk const& chunk, std::int32_t cx, std::int32_t cz)
        : m_world(world), m_chunk(chunk), m_base_x(world_coordinate(cx, 0)), m_base_z(world_coordinate(cz, 0))
    {
    }

    // Takes local coordinates that may lie outside the chunk. The height tests come first, because
    // the array may only be indexed with y in range. Past a side, block_at answers, and a cell in
    // a chunk that is not loaded reads as Air.
    [[nodiscard]] Block at(glm::ivec3 local) const
    {
        if (local.y < 0)
            return blocks::stone;
        if (local.y >= world_height)
            return blocks::air;
        if (local.x >= 0 && local.x < chunk_side && local.z >= 0 && local.z < chunk_side)
            return known_block(m_chunk[chunk_index(local.x, local.y, local.z)]);
        return block_at(m_world, m_base_x + local.x, local.y, m_base_z + local.z);
    }

    [[nodiscard]] bool occludes(glm::ivec3 local) const
    {
        if (local.y < 0)
            return true;
        if (local.y >= world_height)
            return false;
        return darkens_corners(at(local));
    }

private:
    BlockWorld const& m_world;
    Chunk const& m_chunk;
    std::int32_t m_base_x;
    std::int32_t m_base_z;
};

// Darkens a face corner by the blocks around it, all in the layer in front of the face. From
// `neighbour` it steps along the two axes of the face towards the corner: for the top face's
// corner (0, 1, 1) that is one cell to -x, one to +z, and the diagonal of both. Each occluding
// cell costs 0.15, so one side plus the diagonal gives 0.70.
float corner_occlusion(Neighbourhood const& around, Face const& face, glm::ivec3 neighbour, glm::ivec3 corner)
{
    std::array<int, 2> tangents {};
    std::size_t found = 0;
    for (int axis = 0; axis < 3 && found < 2; ++axis) {
        if (face.normal[axis] == 0)
            tangents[found++] = axis;
    }
    glm::ivec3 s1 { 0 };
    glm::ivec3 s2 { 0 };
    s1[tangents[0]] = corner[tangents[0]] == 1 ? 1 : -1;
    s2[tangents[1]] = corner[tangents[1]] == 1 ? 1 : -1;
    bool const side1 = around.occludes(neighbour + s1);
    bool const side2 = around.occludes(neighbour + s2);
    // Two blocked sides hide the diagonal cell, so it counts as blocked whatever it holds: 1 - 3 *
    // 0.15 = 0.55. Counting it normally would leave 0.70 when it is open.
    if (side1 && side2)
        return 0.55F;
    bool const diagonal = around.occludes(neighbour + s1 + s2);
    int const count = int { side1 } + int { side2 } + int { diagonal };
    return 1.0F - 0.15F * static_cast<float>(count);
}

// Half a texel of the 64-pixel atlas keeps neighbouring tiles from bleeding in.
constexpr float half_texel = 1.0F / 128.0F;

// Tile 5 is column 1, row 1, so u and v both run from 0.25 + 1/128 to 0.5 - 1/128, about 0.258 to
// 0.492.
std::array<glm::vec2, 4> tile_uvs(int tile, bool vertical)
{
    float const u0 = static_cast<float>(tile % 4) * 0.25F + half_texel;
    float const u1 = static_cast<float>(tile % 4 + 1) * 0.25F - half_texel;
    float const v0 = static_cast<float>(tile / 4) * 0.25F + half_texel;
    float const v1 = static_cast<float>(tile / 4 + 1) * 0.25F - half_texel;
    if (vertical) // Row 0 of the tile at the face's upper edge.
        return { glm::vec2 { u0, v1 }, { u1, v1 }, { u1, v0 }, { u0, v0 } };
    return { glm::vec2 { u0, v0 }, { u1, v0 }, { u1, v1 }, { u0, v1 } };
}

} // namespace

void push_quad(MeshBuilder& builder, std::array<glm::vec3, 4> const& positions, std::array<glm::vec2, 4> const& uvs,
               std::array<gamekit::ColorF, 4> const& colors)
{
    // Indices grow by 6, so this is first true when the mesh holds exactly max_indices. The full
    // mesh is closed before `base` is read, so the new quad starts again at vertex 0; the 16-bit
    // indices depend on this limit. The texture stays null until build_chunk_mesh sets it.
    if (builder.indices.size() >= max_indices - 5) {
        builder.closed.push_back({ std::move(builder.vertices), std::move(builder.indices), nullptr });
        // A moved-from vector has no promised content, so it is cleared before it is filled again.
        builder.vertices.clear();
        builder.indices.clear();
    }
    auto const base = static_cast<std::uint16_t>(builder.vertices.size());
    for (std::size_t i = 0; i < 4; ++i) {
        gamekit::Vertex vertex;
        vertex.position = { positions[i].x, positions[i].y, positions[i].z };
        vertex.uv = { uvs[i].x, uvs[i].y };
        vertex.color = { gamekit::channel_byte(colors[i].r), gamekit::channel_byte(colors[i].g),
                         gamekit::channel_byte(colors[i].b), gamekit::channel_byte(colors[i].a) };
        builder.vertices.push_back(vertex);
    }
    for (std::uint16_t const offset : { 0, 1, 2, 0, 2, 3 })
        builder.indices.push_back(static_cast<std::uint16_t>(base + offset));
}

// Closes the last, partly filled mesh and gives up the whole list. A builder that got no quads
// yields an empty list, not an empty mesh.
std::vector<gamekit::Mesh> finish_meshes(MeshBuilder& builder)
{
    if (!builder.indices.empty()) {
        builder.closed.push_back({ std::move(builder.vertices), std::move(builder.indices), nullptr });
        builder.vertices.clear();
        builder.indices.clear();
    }
    return std::move(builder.closed);
}

void build_chunk_mesh(BlockWorld& world, std::int32_t cx, std::int32_t cz)
{
    // All five must exist before the walk starts. A neighbour that is not loaded would read as
    // Air, and the chunk would get a wall of faces along that side.
    chunk_or_generate(world, cx, cz);
    chunk_or_generate(world, cx - 1, cz);
    chunk_or_generate(world, cx + 1, cz);
    chunk_or_generate(world, cx, cz - 1);
    chunk_or_generate(world, cx, cz + 1);

    Chunk const& chunk = *world.chunks.at({ cx, cz }).blocks;
    Neighbourhood const around(world, chunk, cx, cz);
    MeshBuilder opaque;
    MeshBuilder transparent;
    for (int y = 0; y < world_height; ++y) {
        for (int z = 0; z < chunk_side; ++z) {
            for (int x = 0; x < chunk_side; ++x) {
                Block const block = chunk[chunk_index(x, y, z)];
                if (known_block(block) == blocks::air)
                    continue;
                std::int32_t const wx = world_coordinate(cx, x);
                std::int32_t const wz = world_coordinate(cz, z);
                // 32-bit wrapping sum, taken into 0..6 also when negative.
                auto const sum = static_cast<std::int32_t>(13U * static_cast<std::uint32_t>(wz)
                                                           + 3U * static_cast<std::uint32_t>(y)
                                                           + 7U * static_cast<std::uint32_t>(wx));
                // For the cell (1, 2, 3) the sum is 39 + 6 + 7 = 52, so m is 3 and jitter 0.97. It
                // depends on the position alone, so a rebuild leaves a block's brightness
                // unchanged.
                int const m = ((sum % 7) + 7) % 7;
                float const jitter = 0.94F + 0.01F * static_cast<float>(m);
                float const alpha = block_alpha(block);
                MeshBuilder& builder = is_transparent_pass(block) ? transparent : opaque;
                glm::ivec3 const cell { x, y, z };
                for (std::size_t f = 0; f < face_table.size(); ++f) {
                    Face const& face = face_table[f];
                    glm::ivec3 const neighbour = cell + face.normal;
                    if (!face_visible(block, around.at(neighbour)))
                        continue;
                    std::array<glm::vec3, 4> positions {};
                    std::array<gamekit::ColorF, 4> colors {};
                    for (std::size_t c = 0; c < 4; ++c) {
                        glm::ivec3 const corner = face.corners[c];
                        positions[c] = { static_cast<float>(wx + corner.x), static_cast<float>(y + corner.y),
                                         static_cast<float>(wz + corner.z) };
                        float const light = face.shade * jitter * corner_occlusion(around, face, neighbour, corner);
                        colors[c] = { light, light, light, alpha };
                    }
                    push_quad(builder, positions, tile_uvs(face_tile(block, f), face.vertical), colors);
                }
            }
        }
    }
    auto opaque_meshes = finish_meshes(opaque);
    auto transparent_meshes = finish_meshes(transparent);
    for (auto* list : { &opaque_meshes, &transparent_meshes }) {
        // push_quad and finish_meshes know nothing of the world, so each mesh gets its reference
        // to the atlas here.
        for (auto& mesh : *list)
            mesh.texture = world.atlas;
    }
    auto const found = world.chunks.find({ cx, cz });
    if (found == world.chunks.end())
        return;
    // The old meshes stay in place until the new ones are complete. `meshed` is set even if both
    // lists are empty, as a chunk without visible faces is still done.
    found->second.opaque_meshes = std::move(opaque_meshes);
    found->second.transparent_meshes = std::move(transparent_meshes);
    found->second.meshed = true;
}

} // namespace orvane::tarrow
