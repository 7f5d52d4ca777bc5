#include <orvane/gamekit/texture.hpp>

#include "gl_context.hpp"

#include <epoxy/gl.h>
#include <fmt/format.h>

namespace orvane::gamekit {

Result<std::shared_ptr<Texture>> Texture::from_image(Image const& image)
{
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (image.width <= 0 || image.height <= 0 || image.width > max_side || image.height > max_side
        || image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return fail(core::CoreError::unsupported(fmt::format("a {} x {} texture", image.width, image.height)));
    GLuint handle = 0;
    glGenTextures(1, &handle);
    glBindTexture(GL_TEXTURE_2D, handle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    // No mipmaps: ES 2 needs power-of-two sides for repeat and mipmaps, and the games sample inside the image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return std::shared_ptr<Texture>(new Texture(handle, image.width, image.height));
}

Texture::~Texture()
{
    if (!gl_context_alive())
        return; // The context took the texture with it.
    GLuint const handle = m_handle;
    glDeleteTextures(1, &handle);
}

void Texture::set_filter(TextureFilter filter) const
{
    GLint const mode = filter == TextureFilter::Nearest ? GL_NEAREST : GL_LINEAR;
    glBindTexture(GL_TEXTURE_2D, m_handle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
}

} // namespace orvane::gamekit
