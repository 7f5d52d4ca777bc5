// The masking's walk over the words of a line, the runs of letters, digits, '_' and '-' a key's name is made of: the
// one place both the pre-scan of each line and the masking of a line that may hold a key find their next word.
#pragma once

#include "tokens.hpp"

#include <cstddef>
#include <string_view>
#include <utility>

namespace orvane::core::redact::word_scan {

// The first word of `text` from `from` on, of `shortest` bytes or more, that `wanted(begin, end)` takes, as its begin
// and end; the text's end for both when it takes none. A word `from` cuts is read from `from` on.
template <std::size_t shortest, class Wanted>
[[nodiscard]] std::pair<std::size_t, std::size_t> find_word(std::string_view text, std::size_t from, Wanted&& wanted)
{
    constexpr auto is_word_byte = [](char c) { return token_bytes::class_of(c) == token_bytes::Byte::Word; };
    auto const size = text.size();
    auto at = from;
    while (at < size) {
        if (!is_word_byte(text[at])) {
            ++at;
            continue;
        }
        auto const begin = at;
        do
            ++at;
        while (at < size && is_word_byte(text[at]));
        if (at - begin >= shortest && wanted(begin, at))
            return { begin, at };
    }
    return { size, size };
}

} // namespace orvane::core::redact::word_scan
