/*
 * Joins policy directives into one line of text, in the order given.
 */
#include <orvane/shell/content_policy.hpp>

namespace orvane::shell {

std::string format_content_policy(std::span<PolicyDirective const> directives)
{
    std::string text;
    for (auto const& directive : directives) {
        // For example, default-src with 'self' and img-src with data: give "default-src 'self';
        // img-src data:".
        if (!text.empty())
            text += "; ";
        text += directive.name;
        for (auto const& source : directive.sources) {
            text += ' ';
            text += source;
        }
    }
    return text;
}

} // namespace orvane::shell
