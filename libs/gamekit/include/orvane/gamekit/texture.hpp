// An RGBA texture on the GPU. Made on the window's thread while the window is open; meshes share it through
// std::shared_ptr. One released after its window closed needs no GL call: the context took it along.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/gamekit/image.hpp>

#include <cstdint>
#include <memory>

namespace orvane::gamekit {

enum class TextureFilter : std::uint8_t { Nearest, Linear };

class Texture {
public:
    // Unsupported when the image is empty or larger than the GPU allows.
    [[nodiscard]] static Result<std::shared_ptr<Texture>> from_image(Image const& image);
    Texture(Texture const&) = delete;
    Texture& operator=(Texture const&) = delete;
    ~Texture();

    void set_filter(TextureFilter filter) const;
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }
    [[nodiscard]] unsigned handle() const { return m_handle; }

private:
    Texture(unsigned handle, int width, int height) : m_handle(handle), m_width(width), m_height(height) { }

    unsigned m_handle;
    int m_width;
    int m_height;
};

} // namespace orvane::gamekit
