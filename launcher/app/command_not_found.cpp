/*
 * Turns an unknown command name into error text: "foo" gives the message "command foo not found".
 */
#include "app/command_not_found.hpp"

#include "bridge/command_error.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

std::string command_not_found_error(std::string_view name)
{
    return serialize_command_error(command_error_msg("not_found", fmt::format("command {} not found", name)));
}

} // namespace orvane::launcher
