/*
 * Checks that files embedded in the program come back byte for byte as they are in the source
 * folder, with the right type. Requests go through serve_asset and its result is compared with the
 * file on disk, while brotli_decode and mime_type_for_path are also tested on their own. The
 * source folder comes in as the macro ORVANE_SHELL_SAMPLE_ASSETS and must be the one the embedded
 * table was built from.
 */
#include <orvane/shell/assets.hpp>

#include "mime_type.hpp"

#include <sample_assets.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvane::shell {
namespace {

// The path must start with a slash, as it is appended directly to the folder. Binary mode keeps
// the bytes unchanged for the comparison.
std::string read_source(std::string_view relative)
{
    std::ifstream in(std::string(ORVANE_SHELL_SAMPLE_ASSETS) + std::string(relative), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(EmbeddedAssets, ServesEveryFileOfTheFolderDecodedWithItsType)
{
    struct Case {
        std::string_view request;
        std::string_view file;
        std::string_view mime_type;
    };
    // The root stands for the index page, and a query or fragment is ignored when looking up the
    // file. Logo.SVG keeps its capitals in the path, yet its type is found regardless of case.
    for (auto [request, file, mime_type] : {
             Case { "/index.html", "/index.html", "text/html" },
             Case { "/", "/index.html", "text/html" },
             Case { "/index.html?x=1#top", "/index.html", "text/html" },
             Case { "/assets/app.js", "/assets/app.js", "text/javascript" },
             Case { "/assets/Logo.SVG", "/assets/Logo.SVG", "image/svg+xml" },
         }) {
        SCOPED_TRACE(request);
        auto served = serve_asset(embedded::sample_assets(), request);
        ASSERT_TRUE(served) << served.error().message();
        EXPECT_EQ(served->mime_type, mime_type);
        EXPECT_EQ(served->body, read_source(file));
    }
}

TEST(EmbeddedAssets, StoresFilesCompressed)
{
    auto table = embedded::sample_assets();
    auto script = std::find_if(table.begin(), table.end(), [](auto const& asset) {
        return asset.path == "/assets/app.js";
    });
    ASSERT_NE(script, table.end());
    // Less than half the source size is required: a 1000-byte script may take at most 499 bytes in
    // the table.
    EXPECT_LT(script->compressed.size() * 2, read_source(script->path).size());
}

TEST(EmbeddedAssets, UnknownPathsAreNotFound)
{
    // In turn: an absent file, a folder, a step above the root, a path without its leading slash,
    // and a wrong-case folder name. Unlike extensions, paths are matched with case.
    for (std::string_view path : { "/missing.html", "/assets/", "/../index.html", "index.html", "/ASSETS/app.js" }) {
        SCOPED_TRACE(path);
        auto served = serve_asset(embedded::sample_assets(), path);
        ASSERT_FALSE(served);
        EXPECT_EQ(served.error().kind(), core::ErrorKind::NotFound);
    }
}

TEST(BrotliDecode, RefusesDamagedStreams)
{
    auto const& asset = embedded::sample_assets().front();
    std::vector<std::uint8_t> whole(asset.compressed.begin(), asset.compressed.end());
    // The intact stream must decode first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(brotli_decode(whole));

    // One byte too few and one byte too many: the decoder must reach the end of the stream exactly
    // at the end of its input.
    auto truncated = std::vector<std::uint8_t>(whole.begin(), whole.end() - 1);
    auto trailing = whole;
    trailing.push_back(0);
    std::vector<std::uint8_t> garbage(64, 0xFF);
    for (auto const& damaged : { truncated, trailing, garbage, std::vector<std::uint8_t> {} }) {
        auto decoded = brotli_decode(damaged);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind(), core::ErrorKind::Other);
    }
}

TEST(MimeType, FollowsTheExtension)
{
    struct Case {
        std::string_view path;
        std::string_view mime_type;
    };
    // The dot in assets.d belongs to the folder, so README has no extension. Both a missing and an
    // unknown extension fall back to the general binary type.
    for (auto [path, mime_type] : {
             Case { "index.html", "text/html" },
             Case { "assets/index-3f2a.js", "text/javascript" },
             Case { "assets/index.CSS", "text/css" },
             Case { "assets/orbit.webp", "image/webp" },
             Case { "icons/32x32.png", "image/png" },
             Case { "assets.d/README", "application/octet-stream" },
             Case { "archive.tar.zst", "application/octet-stream" },
         }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mime_type_for_path(path), mime_type);
    }
}

} // namespace
} // namespace orvane::shell
