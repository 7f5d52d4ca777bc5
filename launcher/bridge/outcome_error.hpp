// The command error of a library operation that can refuse as well as fail: a refusal keeps its own code and
// message, a failure goes through command_error_from_core.
#pragma once

#include "bridge/command_error.hpp"

#include <orvane/minecraft/refusal.hpp>

#include <tl/expected.hpp>

#include <utility>
#include <variant>

namespace orvane::launcher {

[[nodiscard]] CommandError command_error_from_outcome(std::variant<core::CoreError, minecraft::Refusal> error);

// An outcome's refusal or failure as the rejection of any body; what ORVANE_TRY_COMMAND returns for an Outcome.
[[nodiscard]] inline tl::unexpected<CommandError> core_rejection(
    std::variant<core::CoreError, minecraft::Refusal> error)
{
    return tl::unexpected(command_error_from_outcome(std::move(error)));
}

} // namespace orvane::launcher
