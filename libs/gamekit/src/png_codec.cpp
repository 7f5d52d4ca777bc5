/*
 * Decodes PNG bytes into an RGBA image with libpng's simplified API, checking the signature and
 * the claimed size before any pixel memory is allocated.
 */
#include <orvane/gamekit/image.hpp>

#include <fmt/format.h>
#include <png.h>

#include <cstring>

namespace orvane::gamekit {

Result<Image> decode_png(std::span<std::uint8_t const> bytes, int max_side, std::uint64_t max_pixels)
{
    static constexpr std::array<std::uint8_t, 8> signature { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (bytes.size() < signature.size() || std::memcmp(bytes.data(), signature.data(), signature.size()) != 0)
        return fail(core::CoreError::invalid_input("not a PNG image"));

    png_image png {};
    // libpng refuses the structure unless the version is set and the rest is zeroed.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0)
        return fail(core::CoreError::invalid_input(fmt::format("the PNG image is corrupt: {}", png.message)));
    // The header alone names the size: refuse before allocating, so a tiny file cannot claim gigabytes.
    auto const width = png.width;
    auto const height = png.height;
    // The product is taken in 64 bits; in 32 bits, 65536 x 65536 would wrap to 0 and pass the
    // limit. The side limit also keeps both sizes within int for the Image below.
    if (width == 0 || height == 0 || width > static_cast<png_uint_32>(max_side)
        || height > static_cast<png_uint_32>(max_side) || std::uint64_t { width } * height > max_pixels) {
        png_image_free(&png);
        return fail(core::CoreError::invalid_input(fmt::format("the PNG image is too large ({} x {})", width, height)));
    }
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format; libpng
    // converts other PNG kinds to it.
    png.format = PNG_FORMAT_RGBA;
    Image image { static_cast<int>(width), static_cast<int>(height), {} };
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks for rows without gaps, as Image stores them.
    if (png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) == 0) {
        std::string message = png.message;
        png_image_free(&png);
        return fail(core::CoreError::invalid_input(fmt::format("the PNG image is corrupt: {}", message)));
    }
    return image;
}

} // namespace orvane::gamekit
