// The built-in font, baked per pixel size into a texture of white glyphs with coverage in alpha.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/gamekit/texture.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane::gamekit {

[[nodiscard]] std::span<unsigned char const> embedded_font();

struct GlyphQuad {
    float x0, y0, x1, y1; // Screen rectangle.
    float u0, v0, u1, v1; // Texture rectangle (0..1).
};

class BakedFont {
public:
    // Sizes are clamped to 1..96 pixels. Game thread, with the context current.
    [[nodiscard]] static Result<BakedFont> bake(int pixel_size);

    // The quad of one character with its pen at (*x, baseline), moving the pen on. Unknown characters draw as "?".
    [[nodiscard]] GlyphQuad place(char32_t codepoint, float& x, float baseline) const;
    [[nodiscard]] std::shared_ptr<Texture> const& texture() const { return m_texture; }

private:
    struct Packed;
    BakedFont(std::shared_ptr<Texture> texture, std::shared_ptr<Packed const> packed);

    std::shared_ptr<Texture> m_texture;
    std::shared_ptr<Packed const> m_packed;
};

// The characters of UTF-8 text; a broken sequence gives U+FFFD.
[[nodiscard]] std::vector<char32_t> decode_utf8(std::string_view text);

} // namespace orvane::gamekit
