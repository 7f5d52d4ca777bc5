#include <orvane/tarrow/world.hpp>
#include <orvane/tarrow/world_draw.hpp>

#include <orvane/gamekit/renderer.hpp>

namespace orvane::tarrow {

void draw_world(gamekit::Renderer& renderer, BlockWorld const& world)
{
    // No sorting by distance: Water and Glass are drawn after everything opaque, in map order.
    for (auto const& [position, chunk] : world.chunks) {
        for (auto const& mesh : chunk.opaque_meshes)
            renderer.draw_mesh(mesh);
    }
    for (auto const& [position, chunk] : world.chunks) {
        for (auto const& mesh : chunk.transparent_meshes)
            renderer.draw_mesh(mesh);
    }
}

} // namespace orvane::tarrow
