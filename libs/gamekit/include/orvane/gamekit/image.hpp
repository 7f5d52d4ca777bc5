// RGBA pictures in memory: the games paint their textures into them and decode PNG files into them. No OpenGL;
// any thread.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace orvane::gamekit {

// A colour as four floats, each nominally 0 to 1.
struct ColorF {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// The kit's float-to-byte rule: channel x 255, clamped to 0..255, truncated.
[[nodiscard]] std::uint8_t channel_byte(float channel);

// Rows top to bottom, four bytes (R, G, B, A) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    friend bool operator==(Image const&, Image const&) = default;
};

[[nodiscard]] Image make_image(int width, int height, ColorF fill);
// Sets one pixel through channel_byte; a pixel outside the image is ignored.
void set_pixel(Image& image, int x, int y, ColorF color);

// Images past these sides are refused before any pixel memory is taken: a hostile header cannot claim
// gigabytes. Far above any texture a game of this kind loads.
inline constexpr int max_image_side = 4096;
inline constexpr std::uint64_t max_image_pixels = 4096ULL * 4096ULL;

// Decodes PNG bytes (any colour type and depth) into 8-bit RGBA. InvalidInput "not a PNG image", "the PNG image
// is corrupt: ..." or "the PNG image is too large (W x H)". Pure; any thread.
[[nodiscard]] Result<Image> decode_png(std::span<std::uint8_t const> bytes, int max_side = max_image_side,
                                       std::uint64_t max_pixels = max_image_pixels);

} // namespace orvane::gamekit
