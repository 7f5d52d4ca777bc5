// Turns one loaded chunk into triangle meshes: only faces against a see-through neighbour, textured from the
// block atlas and coloured by face shade, a per-block jitter and per-corner ambient occlusion. Water and Glass
// go to separate transparent meshes. Game thread only.
#pragma once

#include <orvane/gamekit/image.hpp>
#include <orvane/gamekit/mesh.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::tarrow {

struct BlockWorld;

// A mesh closes after this many quads, so 16-bit indices always suffice.
inline constexpr std::size_t max_quads_per_mesh = 10'000;

struct MeshBuilder {
    std::vector<gamekit::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<gamekit::Mesh> closed;
};

// Appends one face (two triangles 0-1-2, 0-2-3), closing the current mesh first when it is full.
void push_quad(MeshBuilder& builder, std::array<glm::vec3, 4> const& positions, std::array<glm::vec2, 4> const& uvs,
               std::array<gamekit::ColorF, 4> const& colors);
// The closed meshes in order, the open one last when it holds anything.
[[nodiscard]] std::vector<gamekit::Mesh> finish_meshes(MeshBuilder& builder);

// Generates the chunk and its four side neighbours when missing, builds both mesh lists of (cx, cz) and stores
// them when the chunk is still loaded.
void build_chunk_mesh(BlockWorld& world, std::int32_t cx, std::int32_t cz);

} // namespace orvane::tarrow
