// Any byte string either fails with a positioned error or parses into a tree that writes back to text which
// parses into the same tree.
#include <orvane/core/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const parsed = orvane::json::parse(text);
    if (!parsed) {
        if (parsed.error().position().line == 0)
            std::abort();
        return 0;
    }
    for (auto layout : { orvane::json::Layout::Compact, orvane::json::Layout::Pretty }) {
        auto const again = orvane::json::parse(orvane::json::write(*parsed, layout));
        if (!again || !(*again == *parsed))
            std::abort();
    }
    return 0;
}
