// The command error of a library operation that can refuse as well as fail: a refusal keeps its own code and
// message, a failure goes through command_error_from_core.
#pragma once

#include "bridge/command_error.hpp"

#include <orvane/minecraft/refusal.hpp>

#include <variant>

namespace orvane::launcher {

[[nodiscard]] CommandError command_error_from_outcome(std::variant<core::CoreError, minecraft::Refusal> error);

} // namespace orvane::launcher
