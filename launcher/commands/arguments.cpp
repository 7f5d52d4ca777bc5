/*
 * Words the errors for bad command arguments; a missing key is reported as one kind of invalid
 * argument, so its text names the command and the key twice.
 */
#include "commands/arguments.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

std::string invalid_argument(std::string_view key, std::string_view command, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_argument(std::string_view key, std::string_view command)
{
    return invalid_argument(key, command, fmt::format("command {} missing required key {}", command, key));
}

} // namespace orvane::launcher
