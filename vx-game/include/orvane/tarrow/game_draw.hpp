// One frame of Voxmere Tarrow's picture: the 3-D view (flat sky or fog, sun, world, clouds, the targeted block's
// outline) and the HUD over it. Game thread, while the window is open.
#pragma once

namespace orvane::gamekit {
class Texture;
class Window;
} // namespace orvane::gamekit

namespace orvane::tarrow {

struct FogRenderer;
struct Game;

void draw_game(gamekit::Window& window, Game const& game, gamekit::Texture const& atlas, FogRenderer const& fog);

} // namespace orvane::tarrow
