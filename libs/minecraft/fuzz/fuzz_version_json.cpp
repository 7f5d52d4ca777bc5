// Any bytes: the reader answers with a record or an error, never a crash, and what it accepts survives the
// writer: reading the written document gives the same record.
#include <orvane/minecraft/version.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    auto const version = orvane::minecraft::parse_version_json(bytes);
    if (!version)
        return 0;
    auto const again = orvane::minecraft::parse_version_json(orvane::minecraft::write_version_json(*version));
    if (!again || !(*again == *version))
        std::abort();
    return 0;
}
