/*
 * Compares each service's host and port with the connect rules to settle which default endpoints
 * stay and which move to the closed address.
 */
#include "offline_endpoints.hpp"

#include <orvane/net/url.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>

namespace orvane::launcher {

net::ServiceEndpoints endpoints_off_the_network(std::vector<std::string> const& connect_to, std::string_view closed)
{
    auto const routed = [&](std::string_view root) {
        auto const url = net::parse_url(root);
        if (!url)
            return false;
        auto const port = url->port.value_or(url->scheme == "https" ? std::uint16_t { 443 } : std::uint16_t { 80 });
        // The final colon keeps ports whole: https on host h gives "h:443:", which a rule for port
        // 4430 does not match.
        auto const prefix = fmt::format("{}:{}:", url->host, port);
        return std::any_of(connect_to.begin(), connect_to.end(),
                           [&](std::string const& rule) { return rule.starts_with(prefix); });
    };
    return net::move_services_to(net::ServiceEndpoints {}, closed, routed);
}

} // namespace orvane::launcher
