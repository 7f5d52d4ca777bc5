// ASCII case folding: for the texts the launcher compares without regard to case where only A-Z fold (digests,
// log levels, log needles). Unicode case rules are deliberately not applied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::core {

// `c` with A-Z lowered; every other byte as it is.
[[nodiscard]] constexpr char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A copy of `text` with A-Z lowered. Pure; any thread.
[[nodiscard]] inline std::string ascii_lowercase(std::string_view text)
{
    std::string lowered(text);
    std::ranges::transform(lowered, lowered.begin(), ascii_lower);
    return lowered;
}

// Equal after lowering A-Z in both.
[[nodiscard]] constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t index = 0; index < a.size(); ++index) {
        if (ascii_lower(a[index]) != ascii_lower(b[index]))
            return false;
    }
    return true;
}

} // namespace orvane::core
