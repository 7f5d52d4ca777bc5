// A command's folder or archive work, run on the blocking pool and waited for, so it never holds a fixed worker
// that other commands need.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/outcome_error.hpp"
#include "state/app_state.hpp"

#include <string_view>
#include <type_traits>
#include <utility>

namespace orvane::launcher {

// The work's result, or its failure as command_error_from_outcome gives it. A job that ends without a result (it
// threw, or the runtime dropped it while shutting down) answers `job_failed_code` with the runtime's text.
template <class Work>
auto run_blocking_command(AppState& state, std::string_view job_failed_code, Work work)
    -> CommandResult<typename std::invoke_result_t<Work&>::value_type>
{
    auto done = state.runtime.spawn_blocking(std::move(work)).wait();
    if (!done)
        return tl::unexpected(command_error_msg(job_failed_code, done.error().text()));
    return ORVANE_TRY_COMMAND(std::move(*done));
}

} // namespace orvane::launcher
