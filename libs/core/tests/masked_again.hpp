// What masking a masked text may do: mask more, never show again what the first pass hid. Shared by the masking's
// tests and its fuzz target.
#pragma once

#include <orvane/core/redact.hpp>

#include <string>
#include <string_view>

namespace orvane::testing {

// Whether `again`, a masked text masked once more, shows nothing `once` hid: the text between its masks stands in
// `once` in the same order.
inline bool shows_only_what_was_shown(std::string_view once_written, std::string_view again_written)
{
    // Blanks left out: a JSON pair's mask is written with one after its ':', which masking again may add.
    auto const without_blanks = [](std::string_view text) {
        std::string kept;
        for (char const c : text) {
            if (c != ' ')
                kept.push_back(c);
        }
        return kept;
    };
    auto const once_text = without_blanks(once_written);
    auto const again_text = without_blanks(again_written);
    std::string_view const once = once_text;
    std::string_view again = again_text;
    std::size_t at = 0;
    while (!again.empty()) {
        auto const mask = again.find(orvane::core::redaction_mask);
        auto const piece = again.substr(0, mask);
        auto const found = once.find(piece, at);
        if (found == std::string_view::npos)
            return false;
        at = found + piece.size();
        again.remove_prefix(mask == std::string_view::npos ? again.size() : mask + orvane::core::redaction_mask.size());
    }
    return true;
}

} // namespace orvane::testing
