// The one way library code reports failure: a value, never an exception across a face.
#pragma once

#include <orvane/core/error.hpp>

#include <tl/expected.hpp>

#include <type_traits>

namespace orvane {

template <class T>
using Result = tl::expected<T, core::CoreError>;

using Status = Result<void>;

// `return fail(CoreError::not_found(...));` reads better than spelling tl::unexpected at every site.
inline tl::unexpected<core::CoreError> fail(core::CoreError error)
{
    return tl::unexpected<core::CoreError>(std::move(error));
}

namespace detail {

// What ORVANE_TRY yields: the value, or nothing for a Status (tl::expected<void> has no value() to call).
template <class R>
decltype(auto) take_value(R&& result)
{
    if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
        return std::forward<R>(result).value();
}

} // namespace detail

} // namespace orvane

// Yields the value of a Result or returns its error from the enclosing function (which must return a
// Result of any type). A GNU statement expression; GCC and Clang both accept it.
#define ORVANE_TRY(expr)                                                                                               \
    ({                                                                                                                 \
        auto&& orvane_try_result_ = (expr);                                                                            \
        if (!orvane_try_result_)                                                                                       \
            return ::orvane::fail(std::move(orvane_try_result_).error());                                              \
        ::orvane::detail::take_value(std::move(orvane_try_result_));                                                   \
    })
