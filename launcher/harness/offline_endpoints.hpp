// Where a harness run's services go when the test does not serve them: a loopback port the harness holds bound
// and never listens on, so a connection to it is refused at once and no other program on the machine can answer
// there while the harness runs. So a test reaches nothing it did not start, the model server included.
#pragma once

#include <orvane/net/service_endpoints.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// The default endpoints with every service sent to `closed`, but those a `connect_to` rule
// ("HOST:PORT:CONNECT-HOST:CONNECT-PORT") routes to a test's own fake and the release feed, which has none. Pure.
[[nodiscard]] net::ServiceEndpoints endpoints_off_the_network(std::vector<std::string> const& connect_to,
                                                              std::string_view closed);

} // namespace orvane::launcher
