/*
 * Checks the generated window icons: three square images with four bytes per pixel, whose sides
 * follow the order of window_icon_sides. Sampled pixels confirm a dark outline, grass at the top
 * and soil at the bottom.
 */
#include <orvane/tarrow/window_icon.hpp>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

// Returns all four channels, so alpha is compared as well. Coordinates are not checked; the caller
// keeps them inside the image.
std::array<std::uint8_t, 4> pixel(gamekit::Image const& image, int x, int y)
{
    auto const at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return { image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3] };
}

} // namespace

TEST(WindowIcon, AGrassBlockInEachSizeTheDesktopMayAskFor)
{
    auto const icons = tarrow::window_icons();
    ASSERT_EQ(icons.size(), 3u);
    // The expected colours go through channel_byte, so they are rounded by that function and not
    // by hand.
    std::array const outline { gamekit::channel_byte(0.1F), gamekit::channel_byte(0.1F), gamekit::channel_byte(0.1F),
                               std::uint8_t { 255 } };
    std::array const grass { gamekit::channel_byte(0.42F), gamekit::channel_byte(0.64F), gamekit::channel_byte(0.29F),
                             std::uint8_t { 255 } };
    std::array const soil { gamekit::channel_byte(0.48F), gamekit::channel_byte(0.35F), gamekit::channel_byte(0.23F),
                            std::uint8_t { 255 } };
    for (std::size_t i = 0; i < icons.size(); ++i) {
        auto const& icon = icons[i];
        int const side = tarrow::window_icon_sides[i];
        SCOPED_TRACE(side);
        // The sizes are asserted before any pixel is read, since a smaller image would make the
        // lookups below run past its end.
        ASSERT_EQ(icon.width, side);
        ASSERT_EQ(icon.height, side);
        ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(side * side * 4));
        EXPECT_EQ(pixel(icon, 0, 0), outline);
        EXPECT_EQ(pixel(icon, side - 1, side - 1), outline);
        // Row 1 and row side - 2 lie just inside the outline. For side 16 the samples are (8, 1)
        // for grass and (8, 14) for soil.
        EXPECT_EQ(pixel(icon, side / 2, 1), grass);
        EXPECT_EQ(pixel(icon, side / 2, side - 2), soil);
    }
    EXPECT_EQ(tarrow::window_icon_sides, (std::array { 16, 32, 64 }));
}
