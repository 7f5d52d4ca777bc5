// The frame loop of Voxmere Prototype: start-up (lock and load, or the fatal screen), the paused, mouse and
// keyboard modes, the edits and the drawing. Returns when the window is closed; nothing is saved at exit.
#pragma once

#include <orvane/gamekit/window.hpp>

namespace orvane::voxmere {

void run_garden(gamekit::Window& window);

} // namespace orvane::voxmere
