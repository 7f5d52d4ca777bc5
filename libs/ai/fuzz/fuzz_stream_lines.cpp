// However an answer's bytes are cut into chunks, the lines give the same tokens as the whole answer in one chunk,
// and a stream that fails whole fails when chunked too. The first byte picks the chunk length.
#include <orvane/ai/stream_lines.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The tokens of the whole stream, or nothing when a line failed.
std::optional<std::vector<std::string>> read_stream(std::string_view stream, std::size_t chunk_length)
{
    orvane::ai::LineBuffer buffer;
    std::vector<std::string> tokens;
    for (std::size_t start = 0; start < stream.size(); start += chunk_length) {
        auto fed = orvane::ai::feed_stream_lines(buffer, stream.substr(start, chunk_length));
        if (!fed)
            return std::nullopt;
        tokens.insert(tokens.end(), fed->begin(), fed->end());
    }
    auto last = orvane::ai::finish_stream_lines(buffer);
    if (!last)
        return std::nullopt;
    if (*last)
        tokens.push_back(std::move(**last));
    return tokens;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::size_t const chunk_length = 1 + data[0] % 32;
    std::string_view const stream(reinterpret_cast<char const*>(data) + 1, size - 1);
    if (read_stream(stream, std::max<std::size_t>(stream.size(), 1)) != read_stream(stream, chunk_length))
        std::abort();
    return 0;
}
