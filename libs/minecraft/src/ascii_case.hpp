// ASCII case folding for the texts this library compares case-insensitively: loader names, version words and
// JVM option prefixes, all plain ASCII.
#pragma once

#include <string>
#include <string_view>

namespace orvane::minecraft {

// A copy with A-Z lowered; every other byte as it is. Pure; any thread.
[[nodiscard]] inline std::string lower_ascii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

} // namespace orvane::minecraft
