/*
 * Sends the form requests of the sign-in and turns transport failures into Auth errors. An answer
 * with an error status is still a result here: callers check the status themselves and then take
 * the body with answer_body.
 */
#include "service_answer.hpp"

#include <orvane/net/url.hpp>

#include <fmt/format.h>

namespace orvane::auth {

core::CoreError unreachable(std::string_view prefix, core::CoreError error)
{
    // Kept apart so that callers can tell a stopped sign-in from a network failure.
    if (error.kind() == core::ErrorKind::Cancelled)
        return error;
    return core::CoreError::auth(fmt::format("{}: {}", prefix, error.message()));
}

Result<net::HttpAnswer> post_form(net::HttpClient const& client, std::string const& url, FormFields const& fields,
                                  std::stop_token const& stop)
{
    std::string body;
    // Gives "key=value" pairs joined by "&", with none in front: two fields become "a=1&b=2".
    for (auto const& [key, value] : fields) {
        if (!body.empty())
            body += '&';
        body += net::encode_path_segment(key);
        body += '=';
        body += net::encode_path_segment(value);
    }
    auto answer = net::send_request(
        client, { url, std::move(body), { "Content-Type: application/x-www-form-urlencoded", "Accept: application/json" } },
        stop);
    if (!answer)
        return fail(unreachable("could not reach Microsoft", std::move(answer).error()));
    return answer;
}

Result<std::string> answer_body(net::HttpAnswer answer)
{
    if (!answer.body)
        return fail(core::CoreError::auth(answer.body.error().message()));
    return std::move(*answer.body);
}

} // namespace orvane::auth
