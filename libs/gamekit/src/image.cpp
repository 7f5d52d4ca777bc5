/*
 * Creates RGBA images in memory and writes single pixels, turning float channels into bytes.
 */
#include <orvane/gamekit/image.hpp>

#include <algorithm>

namespace orvane::gamekit {

std::uint8_t channel_byte(float channel)
{
    float const scaled = channel * 255.0F;
    if (!(scaled > 0.0F)) // NaN included
        return 0;
    // Both limits are tested before the cast, because converting a float outside the byte's range
    // is undefined. In between the fraction is dropped: 0.5 gives 127.
    if (scaled >= 255.0F)
        return 255;
    return static_cast<std::uint8_t>(scaled);
}

Image make_image(int width, int height, ColorF fill)
{
    Image image { width, height, {} };
    // Neither size may be negative, as the cast would turn it into a huge count.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::array<std::uint8_t, 4> const bytes { channel_byte(fill.r), channel_byte(fill.g), channel_byte(fill.b),
                                              channel_byte(fill.a) };
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        std::copy(bytes.begin(), bytes.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i));
    return image;
}

void set_pixel(Image& image, int x, int y, ColorF color)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return;
    // In an image 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    auto const at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    image.pixels[at] = channel_byte(color.r);
    image.pixels[at + 1] = channel_byte(color.g);
    image.pixels[at + 2] = channel_byte(color.b);
    image.pixels[at + 3] = channel_byte(color.a);
}

} // namespace orvane::gamekit
