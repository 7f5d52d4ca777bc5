// The front end embedded in a program: a table of files stored Brotli-compressed, generated at build time by
// `orvane_embed_assets`, and the lookup that turns a request path into the bytes served.
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvane::shell {

struct EmbeddedAsset {
    std::string_view path; // Absolute within the front end: "/index.html", "/assets/app.js".
    std::string_view mime_type;
    std::span<std::uint8_t const> compressed;
};

using AssetTable = std::span<EmbeddedAsset const>;

struct ServedAsset {
    std::string_view mime_type;
    std::string body;
};

// Finds `path` ("/" means "/index.html"; a query or fragment is ignored) and decompresses it. NotFound naming the
// path when the table has no such file; Other when the stored bytes are not a whole Brotli stream. Any thread.
[[nodiscard]] Result<ServedAsset> serve_asset(AssetTable table, std::string_view path);

// Decodes one whole Brotli stream. Other when the data is corrupt, truncated or followed by extra bytes. Any thread.
[[nodiscard]] Result<std::string> brotli_decode(std::span<std::uint8_t const> compressed);

} // namespace orvane::shell
