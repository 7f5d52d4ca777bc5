// One way to drop a failure the work goes on without: logged, never silent.
#pragma once

#include <orvane/core/log.hpp>
#include <orvane/core/result.hpp>

#include <string_view>

namespace orvane::core {

// For a step the work goes on without (a courtesy record, a clean-up, a read that ends like the end of its
// stream): a failure is logged as a warning under `target`, with `what` as the message and the error's display
// text as the field "error", and goes no further. Any thread.
template <class T>
void warn_on_failure(Result<T> const& step, std::string_view target, std::string_view what)
{
    if (!step)
        ORVANE_LOG_WARN(target, what, { { "error", step.error().message() } });
}

} // namespace orvane::core
