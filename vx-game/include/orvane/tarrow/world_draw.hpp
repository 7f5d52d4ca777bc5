// Draws every loaded chunk of the world: all opaque meshes, then all transparent ones, with the camera and the
// material the caller set. Game thread.
#pragma once

namespace orvane::gamekit {
class Renderer;
}

namespace orvane::tarrow {

struct BlockWorld;

void draw_world(gamekit::Renderer& renderer, BlockWorld const& world);

} // namespace orvane::tarrow
