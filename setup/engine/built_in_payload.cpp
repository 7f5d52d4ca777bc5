/*
 * Turns the byte ranges between the extern start and end symbols into the views of one Payload,
 * built on the first call and shared by reference afterwards.
 */
#include "engine/payload.hpp"

#include <array>

extern "C" {
extern char const orvane_payload_launcher[];
extern char const orvane_payload_launcher_end[];
extern char const orvane_payload_nova[];
extern char const orvane_payload_nova_end[];
extern char const orvane_payload_prototype[];
extern char const orvane_payload_prototype_end[];
}

namespace orvane::setup {

namespace {

std::string_view bytes_between(char const* start, char const* end)
{
    return { start, static_cast<std::size_t>(end - start) };
}

} // namespace

Payload const& built_in_payload()
{
    // Static because the payload's span points into this array; a local one would be gone once the
    // function returns.
    static std::array<PayloadFile, 2> const games = {
        PayloadFile{ "voxmere-nova", bytes_between(orvane_payload_nova, orvane_payload_nova_end) },
        PayloadFile{ "voxmere", bytes_between(orvane_payload_prototype, orvane_payload_prototype_end) },
    };
    static Payload const payload{ bytes_between(orvane_payload_launcher, orvane_payload_launcher_end), games };
    return payload;
}

} // namespace orvane::setup
