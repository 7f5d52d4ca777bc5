/*
 * Finds an embedded file by its path and unpacks it. The lookup reduces the request path to a
 * table key, then the Brotli decoder expands the stored bytes into a string of its own. Nothing is
 * cached, so each request decodes its file again.
 */
#include <orvane/shell/assets.hpp>

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace orvane::shell {

using core::CoreError;

Result<std::string> brotli_decode(std::span<std::uint8_t const> compressed)
{
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return fail(CoreError::other("could not create a Brotli decoder"));

    std::string out;
    std::size_t available_in = compressed.size();
    auto const* next_in = compressed.data();
    while (true) {
        // With no output room offered, the decoder keeps what it has produced until it is taken
        // below.
        std::size_t available_out = 0;
        auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr,
                                                    nullptr);
        // Let the decoder hand out its own buffer: no guess of the decoded size is needed.
        std::size_t chunk_size = 0;
        // A size of 0 on entry asks for all the output that is ready. The chunk belongs to the
        // decoder and lasts only until its next call, so it is copied at once, before the result
        // is examined; otherwise the last bytes of a finished stream would be lost.
        auto const* chunk = BrotliDecoderTakeOutput(decoder.get(), &chunk_size);
        out.append(reinterpret_cast<char const*>(chunk), chunk_size);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (available_in != 0)
                return fail(CoreError::other("extra bytes after the end of a Brotli stream"));
            return out;
        }
        // The whole input was given at the start, so a wish for more means it was cut short; empty
        // input ends here too. Only a need for more output goes round the loop again.
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
            return fail(CoreError::other("truncated Brotli stream"));
        if (result == BROTLI_DECODER_RESULT_ERROR)
            return fail(CoreError::other(std::string("corrupt Brotli stream: ")
                                         + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))));
    }
}

Result<ServedAsset> serve_asset(AssetTable table, std::string_view path)
{
    // "/app.js?v=2#top" becomes "/app.js", and "?x" becomes empty and so means the index page. A
    // path with neither mark stays whole.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/")
        path = "/index.html";
    auto found = std::find_if(table.begin(), table.end(), [&](EmbeddedAsset const& asset) {
        return asset.path == path;
    });
    if (found == table.end())
        return fail(CoreError::not_found(std::string(path)));
    auto body = ORVANE_TRY(brotli_decode(found->compressed));
    return ServedAsset { found->mime_type, std::move(body) };
}

} // namespace orvane::shell
