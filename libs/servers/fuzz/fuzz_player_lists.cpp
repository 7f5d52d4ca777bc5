// Any bytes as a server's whitelist.json and ops.json either read or fail with an error; a list that reads holds
// only entries with hyphenated UUIDs and operator levels 1 to 4.
#include <fuzz_scratch.hpp>

#include <orvane/servers/player_lists.hpp>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > orvane::fuzzing::max_archive_input)
        return 0;
    auto& scratch = orvane::fuzzing::scratch();
    auto const server = scratch.fresh();
    scratch.write("whitelist.json", data, size);
    scratch.write("ops.json", data, size);

    if (auto const whitelist = orvane::servers::read_whitelist(server))
        for (auto const& entry : *whitelist)
            if (!orvane::servers::check_hyphenated_uuid(entry.uuid))
                std::abort();
    if (auto const ops = orvane::servers::read_ops(server))
        for (auto const& entry : *ops)
            if (!orvane::servers::check_hyphenated_uuid(entry.uuid) || entry.level < 1 || entry.level > 4)
                std::abort();
    return 0;
}
