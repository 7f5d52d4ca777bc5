// File and archive work that a command or an install waits for. It runs on the blocking pool, so a fixed worker is
// never held by it.
#pragma once

#include "state/app_state.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/runtime.hpp>

#include <fmt/format.h>

#include <string_view>
#include <type_traits>
#include <utility>

namespace orvane::launcher {

// Waits for a job started on the blocking pool. A job that ended without a result (it threw, or the runtime
// dropped it while shutting down) is Other with the runtime's text, or "{what} failed: {text}" when `what` is given.
template <class T>
[[nodiscard]] Result<T> finish_blocking(core::JobHandle<Result<T>>& job, std::string_view what = {})
{
    auto done = job.wait();
    if (!done) {
        auto const& cause = done.error().text();
        return fail(core::CoreError::other(what.empty() ? cause : fmt::format("{} failed: {}", what, cause)));
    }
    return std::move(*done);
}

// Runs `work`, which returns a Result, on the blocking pool and waits for it; errors as finish_blocking.
template <class Work>
[[nodiscard]] std::invoke_result_t<Work&> run_blocking(AppState& state, std::string_view what, Work work)
{
    auto job = state.runtime.spawn_blocking(std::move(work));
    return finish_blocking(job, what);
}

} // namespace orvane::launcher
