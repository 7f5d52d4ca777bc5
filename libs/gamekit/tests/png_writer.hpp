// Writes the PNG files tests need: fixtures for the decoder and the resource pack, and screenshots kept on request.
#pragma once

#include <orvane/gamekit/image.hpp>

#include <cstdint>
#include <vector>

namespace orvane::gamekit {

// RGBA as an 8-bit PNG; nothing when libpng refuses the image.
[[nodiscard]] std::vector<std::uint8_t> encode_png(Image const& image);

} // namespace orvane::gamekit
