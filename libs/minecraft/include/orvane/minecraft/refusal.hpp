// A request the launcher turns down for a reason the front end knows by its own code ("instance_running",
// "loader_unavailable"), as opposed to a failure, which is a core error. Operations that can do both return an
// Outcome; the command layer shows a refusal's code and message as they are.
#pragma once

#include <orvane/core/error.hpp>

#include <tl/expected.hpp>

#include <string>
#include <variant>

namespace orvane::minecraft {

struct Refusal {
    std::string code; // snake_case
    std::string message; // One sentence for the user.
    friend bool operator==(Refusal const&, Refusal const&) = default;
};

template <class T>
using Outcome = tl::expected<T, std::variant<core::CoreError, Refusal>>;

// `return refuse({ "instance_running", "..." });` in a function returning an Outcome.
[[nodiscard]] inline tl::unexpected<std::variant<core::CoreError, Refusal>> refuse(Refusal refusal)
{
    return tl::unexpected<std::variant<core::CoreError, Refusal>>(std::move(refusal));
}

} // namespace orvane::minecraft
