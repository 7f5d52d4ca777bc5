#include <orvane/tarrow/window_icon.hpp>

namespace orvane::tarrow {

namespace {

constexpr gamekit::ColorF grass { 0.42F, 0.64F, 0.29F, 1 };
constexpr gamekit::ColorF soil { 0.48F, 0.35F, 0.23F, 1 };
constexpr gamekit::ColorF outline { 0.1F, 0.1F, 0.1F, 1 };

// A grass block with a dark outline: grass over the top 10/32 of the side, soil below.
gamekit::Image grass_block(int side)
{
    auto icon = gamekit::make_image(side, side, grass);
    int const soil_from = side * 10 / 32;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (x == 0 || y == 0 || x == side - 1 || y == side - 1)
                gamekit::set_pixel(icon, x, y, outline);
            else if (y >= soil_from)
                gamekit::set_pixel(icon, x, y, soil);
        }
    }
    return icon;
}

} // namespace

std::vector<gamekit::Image> window_icons()
{
    std::vector<gamekit::Image> icons;
    for (auto const side : window_icon_sides)
        icons.push_back(grass_block(side));
    return icons;
}

} // namespace orvane::tarrow
