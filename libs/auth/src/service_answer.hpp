// The requests every step of the sign-in makes, and the one way their failures become Auth errors.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>
#include <orvane/net/http_client.hpp>

#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::auth {

using FormFields = std::vector<std::pair<std::string_view, std::string_view>>;

// POSTs `fields`, in order, form-encoded. Auth "could not reach Microsoft: {}" when no answer came; Cancelled
// on `stop`.
[[nodiscard]] Result<net::HttpAnswer> post_form(net::HttpClient const& client, std::string const& url,
                                                FormFields const& fields, std::stop_token const& stop);

// The answer's body, or Auth with the client's text when it broke off.
[[nodiscard]] Result<std::string> answer_body(net::HttpAnswer answer);

// Auth "{prefix}: {the client's text}", for a request that got no answer; Cancelled stays as it is.
[[nodiscard]] core::CoreError unreachable(std::string_view prefix, core::CoreError error);

[[nodiscard]] inline bool is_success(std::uint16_t status)
{
    return status >= 200 && status <= 299;
}

} // namespace orvane::auth
