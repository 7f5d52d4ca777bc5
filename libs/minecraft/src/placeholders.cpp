/*
 * Replaces each known ${name} in a text with its value, in one pass from left to right.
 */
#include <orvane/minecraft/placeholders.hpp>

namespace orvane::minecraft {

std::string substitute_placeholders(std::string_view text, PlaceholderMap const& values)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, 2) == "${") {
            auto const close = text.find('}', at + 2);
            if (close != std::string_view::npos) {
                auto const found = values.find(text.substr(at + 2, close - at - 2));
                if (found != values.end()) {
                    // The value is copied as it is and not scanned again, so a placeholder inside
                    // it stays.
                    out += found->second;
                    at = close + 1;
                    continue;
                }
            }
        }
        // An unknown or unclosed placeholder is copied one character at a time, so "${a${name}"
        // still has its inner ${name} replaced.
        out += text[at];
        ++at;
    }
    return out;
}

} // namespace orvane::minecraft
