/*
 * Bakes the embedded font at one pixel size into a texture and turns characters into quads on it.
 * bake packs the glyphs into a coverage map, copies that into the alpha of a white image and keeps
 * the packing records beside the texture. place reads those records to position a character and
 * move the pen, and decode_utf8 turns text into the code points that place takes.
 */
#include "font.hpp"

#include <stb_truetype.h>

#include <algorithm>
#include <array>

namespace orvane::gamekit {
namespace {

constexpr int first_latin = 32;
constexpr int latin_count = 224; // U+0020 to U+00FF.
// U+FFFD is listed so that the mark decode_utf8 gives for broken text has its own entry and does
// not fall back to "?".
constexpr std::array<int, 5> extra_codepoints { 0x2014, 0x2022, 0x2026, 0x2190, 0xFFFD };

} // namespace

struct BakedFont::Packed {
    std::array<stbtt_packedchar, latin_count> latin {};
    std::array<stbtt_packedchar, extra_codepoints.size()> extra {};
    int side = 0;

    // Null when the character was not among those baked. Latin is indexed directly, so U+0041 is
    // latin[65 - 32 = 33]; the few extras are searched in the order bake packed them.
    [[nodiscard]] stbtt_packedchar const* find(char32_t codepoint) const
    {
        if (codepoint >= static_cast<char32_t>(first_latin) && codepoint < static_cast<char32_t>(first_latin + latin_count))
            return &latin[codepoint - first_latin];
        for (std::size_t i = 0; i < extra_codepoints.size(); ++i) {
            if (static_cast<char32_t>(extra_codepoints[i]) == codepoint)
                return &extra[i];
        }
        return nullptr;
    }
};

BakedFont::BakedFont(std::shared_ptr<Texture> texture, std::shared_ptr<Packed const> packed)
    : m_texture(std::move(texture)), m_packed(std::move(packed))
{
}

Result<BakedFont> BakedFont::bake(int pixel_size)
{
    int const size = std::clamp(pixel_size, 1, 96);
    auto packed = std::make_shared<Packed>();
    // Larger glyphs get a larger sheet: size 24 uses 512 a side, 25 uses 1024 and 49 uses 2048.
    packed->side = size <= 24 ? 512 : size <= 48 ? 1024 : 2048;
    std::vector<unsigned char> coverage(static_cast<std::size_t>(packed->side) * static_cast<std::size_t>(packed->side));
    stbtt_pack_context context {};
    // The stride of 0 means rows without gaps, which the copy into the image below relies on; the
    // 1 is the padding between glyphs.
    if (stbtt_PackBegin(&context, coverage.data(), packed->side, packed->side, 0, 1, nullptr) == 0)
        return fail(core::CoreError::other("the font could not be baked"));
    // stb_truetype takes a non-const pointer, hence this copy of the table; it has to live until
    // the ranges are packed.
    std::array<int, extra_codepoints.size()> extra = extra_codepoints;
    std::array<stbtt_pack_range, 2> ranges {};
    ranges[0].font_size = static_cast<float>(size);
    ranges[0].first_unicode_codepoint_in_range = first_latin;
    ranges[0].num_chars = latin_count;
    ranges[0].chardata_for_range = packed->latin.data();
    ranges[1].font_size = static_cast<float>(size);
    ranges[1].array_of_unicode_codepoints = extra.data();
    ranges[1].num_chars = static_cast<int>(extra.size());
    ranges[1].chardata_for_range = packed->extra.data();
    auto const font = embedded_font();
    // A glyph that does not fit stays empty; the rest are still usable.
    (void)stbtt_PackFontRanges(&context, font.data(), 0, ranges.data(), static_cast<int>(ranges.size()));
    stbtt_PackEnd(&context);

    // Every byte starts at 255 and only alpha is overwritten, so a vertex colour tints the glyph
    // while coverage shapes its edge.
    Image image { packed->side, packed->side, std::vector<std::uint8_t>(coverage.size() * 4, 255) };
    for (std::size_t i = 0; i < coverage.size(); ++i)
        image.pixels[i * 4 + 3] = coverage[i];
    auto texture = ORVANE_TRY(Texture::from_image(image));
    return BakedFont(std::move(texture), std::move(packed));
}

GlyphQuad BakedFont::place(char32_t codepoint, float& x, float baseline) const
{
    auto const* glyph = m_packed->find(codepoint);
    // "?" lies in the Latin range, so this second lookup cannot give null.
    if (glyph == nullptr)
        glyph = m_packed->find(U'?');
    float const scale = 1.0F / static_cast<float>(m_packed->side);
    GlyphQuad quad {};
    quad.x0 = x + glyph->xoff;
    quad.y0 = baseline + glyph->yoff;
    quad.x1 = x + glyph->xoff2;
    quad.y1 = baseline + glyph->yoff2;
    quad.u0 = static_cast<float>(glyph->x0) * scale;
    quad.v0 = static_cast<float>(glyph->y0) * scale;
    quad.u1 = static_cast<float>(glyph->x1) * scale;
    quad.v1 = static_cast<float>(glyph->y1) * scale;
    // The advance is separate from the quad's width, so a blank character can still move the pen.
    x += glyph->xadvance;
    return quad;
}

std::vector<char32_t> decode_utf8(std::string_view text)
{
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        auto const lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: for length 3 the mask is 0x7F >> 3 = 0x0F, so
        // 0xE2 gives 2.
        char32_t codepoint = length == 1 ? lead : lead & (0x7F >> length);
        bool ok = true;
        for (int k = 1; k < length; ++k) {
            auto const next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = ok && (next & 0xC0) == 0x80;
            codepoint = (codepoint << 6) | (next & 0x3F);
        }
        out.push_back(ok ? codepoint : U'\uFFFD');
        // A broken sequence skips one byte only, so good text after it survives: E2 82 41 gives
        // U+FFFD, U+FFFD, "A".
        i += ok ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

} // namespace orvane::gamekit
