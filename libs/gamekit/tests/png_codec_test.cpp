#include "png_writer.hpp"

#include <orvane/gamekit/image.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvane::gamekit {
namespace {

Image checker(int width, int height)
{
    auto image = make_image(width, height, { 0, 0, 0, 1 });
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            set_pixel(image, x, y, { (x + y) % 2 == 0 ? 1.0F : 0.0F, static_cast<float>(x) / 16.0F, 0.5F, 0.25F });
    }
    return image;
}

TEST(DecodePng, ReadsBackWhatWasEncoded)
{
    for (auto const& [width, height] : { std::pair { 16, 16 }, std::pair { 1, 1 }, std::pair { 8, 64 } }) {
        auto const image = checker(width, height);
        auto const bytes = encode_png(image);
        auto const decoded = decode_png(bytes);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
        EXPECT_EQ(*decoded, image);
    }
}

TEST(DecodePng, RefusesCorruptAndOversizedImages)
{
    auto const good = encode_png(checker(16, 16));
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto damaged = good;
    damaged[good.size() - 20] ^= 0xFF; // Inside the compressed data or its checksum.
    std::string const text = "not an image at all";
    std::vector<std::uint8_t> const not_png(text.begin(), text.end());

    struct Case {
        char const* what;
        std::vector<std::uint8_t> bytes;
        std::string_view message_start;
    };
    std::vector<Case> const cases {
        { "text", not_png, "not a PNG image" },
        { "empty", {}, "not a PNG image" },
        { "truncated", truncated, "the PNG image is corrupt" },
        { "damaged", damaged, "the PNG image is corrupt" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const decoded = decode_png(c.bytes);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().text().substr(0, c.message_start.size()), c.message_start);
    }

    // The limits apply to the header's claim, before any pixel is decoded.
    auto const wide = encode_png(checker(64, 2));
    auto const refused = decode_png(wide, 32);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "the PNG image is too large (64 x 2)");
    EXPECT_FALSE(decode_png(wide, 64, 127).has_value());
    EXPECT_TRUE(decode_png(wide, 64, 128).has_value());
}

TEST(ChannelByte, ScalesClampsAndTruncates)
{
    struct Case {
        float channel;
        int byte;
    };
    for (auto const [channel, byte] : { Case { 0, 0 }, Case { 1, 255 }, Case { 0.5F, 127 }, Case { 0.72F, 183 },
                                        Case { -3, 0 }, Case { 7, 255 }, Case { std::nanf(""), 0 } }) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(channel_byte(channel), byte);
    }
}

} // namespace
} // namespace orvane::gamekit
