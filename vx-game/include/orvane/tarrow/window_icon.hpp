// The picture the desktop shows for the Voxmere Tarrow window: a grass block, drawn in each size the desktop
// may ask for.
#pragma once

#include <orvane/gamekit/image.hpp>

#include <array>
#include <vector>

namespace orvane::tarrow {

inline constexpr std::array window_icon_sides { 16, 32, 64 };

// One square image per side of window_icon_sides, smallest first. Pure; any thread.
[[nodiscard]] std::vector<gamekit::Image> window_icons();

} // namespace orvane::tarrow
