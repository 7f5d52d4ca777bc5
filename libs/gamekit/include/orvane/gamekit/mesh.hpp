// A triangle mesh as the kit draws it: vertex and 16-bit index lists in memory, with an optional shared texture.
// Building one needs no OpenGL; drawing submits it to the window's batcher.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::gamekit {

class Texture;

// 40 bytes, the layout the batcher uploads.
struct Vertex {
    std::array<float, 3> position {};
    std::array<float, 2> uv {};
    std::array<std::uint8_t, 4> color {};
    std::array<float, 4> normal {};
};
static_assert(sizeof(Vertex) == 40);

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices; // Three per triangle.
    std::shared_ptr<Texture const> texture;
};

} // namespace orvane::gamekit
