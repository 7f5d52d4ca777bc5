/*
 * Builds the rejection texts for command arguments and finds a key given twice, for the reading
 * templates in the header.
 */
#include "bridge/arguments.hpp"

#include <fmt/format.h>

#include <set>

namespace orvane::launcher {

std::string invalid_argument(std::string_view key, std::string_view command, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_argument(std::string_view key, std::string_view command)
{
    return invalid_argument(key, command, fmt::format("command {} missing required key {}", command, key));
}

std::optional<std::string> repeated_key(json::Value const& object)
{
    if (!object.is_object())
        return std::nullopt;
    // The views borrow the object's own keys, so nothing is copied until the result. For keys a,
    // b, b, a the answer is b.
    std::set<std::string_view> seen;
    for (auto const& member : object.members())
        if (!seen.insert(member.key).second)
            return member.key;
    return std::nullopt;
}

} // namespace orvane::launcher
