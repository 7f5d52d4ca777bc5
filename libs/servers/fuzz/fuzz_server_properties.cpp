// Any text reads as a server.properties file that validates without failing and writes back to text that reads
// into the same file.
#include <orvane/core/properties.hpp>
#include <orvane/servers/server_properties.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const file = orvane::core::parse_properties(text);
    (void)orvane::servers::validate_server_properties(file);
    (void)orvane::servers::listed_entries(file);
    (void)orvane::servers::property_u16(file, "server-port");
    (void)orvane::servers::default_server_properties(file, "Fuzz", 25565, 20);
    auto const again = orvane::core::parse_properties(orvane::core::render_properties(file));
    if (!(again == file))
        std::abort();
    return 0;
}
