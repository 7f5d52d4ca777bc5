// The answer to a name that is no command of the launcher's.
#pragma once

#include <string>
#include <string_view>

namespace orvane::launcher {

// The serialised command error {code "not_found", "command {name} not found"}. Pure.
[[nodiscard]] std::string command_not_found_error(std::string_view name);

} // namespace orvane::launcher
