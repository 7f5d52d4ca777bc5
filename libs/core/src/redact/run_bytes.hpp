// What the bytes of a value's run are to it, read one at a time, or a block at a time where the run goes on: a line
// of keys may be one run ("token=token=…").
#pragma once

#include "line_reader.hpp"
#include "word_scan.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvane::core::redact {

// An escape or a byte past ASCII is read as its token. The first two pass.
enum class RunByte : std::uint8_t { Other, Alnum, Blank, Quote, Escape };
inline constexpr auto run_bytes = [] {
    std::array<RunByte, 256> table {};
    for (int c = 0; c < 256; ++c) {
        auto const step = alnum_steps[static_cast<std::size_t>(c)];
        table[static_cast<std::size_t>(c)] = step == Step::Found ? RunByte::Alnum
            : step == Step::Ask                                 ? RunByte::Escape
            : token_bytes::is_ascii_blank(static_cast<char>(c)) ? RunByte::Blank
            : c == '"' || c == '\''                             ? RunByte::Quote
                                                                : RunByte::Other;
    }
    return table;
}();

// Whether `bytes` do not pass (run_bytes past Alnum): one byte, or a block of them lane by lane. A byte is at most one
// of these, so the compares' sum is their union: all ones in a lane or none, 1 or 0 for one byte.
template <class Bytes>
constexpr auto stops_pass(Bytes bytes)
{
    constexpr auto byte = [](char c) { return static_cast<unsigned char>(c); };
    auto const blank = (bytes == byte(' ')) + (static_cast<Bytes>(bytes - byte('\t')) <= byte('\r' - '\t'));
    auto const quote = (bytes == byte('"')) + (bytes == byte('\''));
    auto const escape = (bytes == byte('\\')) + (bytes == byte('%')) + (bytes == byte('&'));
    return blank + quote + escape + (bytes >= byte('\x80'));
}
static_assert(
    [] {
        for (int c = 0; c < 256; ++c) {
            auto const byte = static_cast<unsigned char>(c);
            if ((stops_pass(byte) != 0) != (run_bytes[byte] > RunByte::Alnum))
                return false;
        }
        return true;
    }(),
    "a block stops where a byte does");

// Past the bytes of `line` from `at` on that pass: a block at a time while a whole one is left.
inline std::size_t passed_in_run(std::string_view line, std::size_t at)
{
    using word_scan::detail::block_size;
    for (; line.size() - at >= block_size; at += block_size) {
        word_scan::detail::Lanes block;
        std::memcpy(&block, line.data() + at, block_size);
        if (auto const stops = word_scan::detail::lane_bits(stops_pass(block)); stops != 0)
            return at + static_cast<std::size_t>(std::countr_zero(stops));
    }
    while (at < line.size() && run_bytes[static_cast<unsigned char>(line[at])] <= RunByte::Alnum)
        ++at;
    return at;
}

} // namespace orvane::core::redact
