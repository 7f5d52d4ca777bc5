// The front end's end of an `update_download` progress channel: the number the bridge gave the channel when it
// opened it for that one call. It arrives as the `progress` argument, a non-negative integer.
#pragma once

#include <orvane/core/json_codec.hpp>

#include <cstdint>

namespace orvane::launcher {

struct ProgressChannel {
    std::uint32_t id = 0;
    friend bool operator==(ProgressChannel, ProgressChannel) = default;
};

} // namespace orvane::launcher

namespace orvane::json {

template <>
struct Codec<launcher::ProgressChannel> {
    static Parsed<void> read(Value const& v, launcher::ProgressChannel& out) { return Codec<std::uint32_t>::read(v, out.id); }
    static void write(Writer& w, launcher::ProgressChannel channel) { w.number(std::uint64_t { channel.id }); }
};

} // namespace orvane::json
