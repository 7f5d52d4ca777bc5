/*
 * Converts a two-way variant into one `CommandError`, testing for the `Refusal` first so that
 * `std::get` is left with the `CoreError`.
 */
#include "bridge/outcome_error.hpp"

namespace orvane::launcher {

CommandError command_error_from_outcome(std::variant<core::CoreError, minecraft::Refusal> error)
{
    if (auto* refusal = std::get_if<minecraft::Refusal>(&error))
        return command_error_msg(refusal->code, std::move(refusal->message));
    return command_error_from_core(std::get<core::CoreError>(std::move(error)));
}

} // namespace orvane::launcher
