// ASCII letters, digits and case folding: for the texts the launcher reads or compares by their ASCII syntax alone
// (digests, log levels, log needles, paths, masked secrets). Unicode rules are deliberately not applied.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace orvane::core {

[[nodiscard]] constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

[[nodiscard]] constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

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
