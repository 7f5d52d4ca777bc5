/*
 * Resolves the service endpoints from one environment variable, read afresh on each call; a
 * variable set to an empty string counts as unset.
 */
#include "state/endpoints_override.hpp"

#include <cstdlib>
#include <utility>

namespace orvane::launcher {

Result<net::ServiceEndpoints> endpoints_from_environment(net::ServiceEndpoints base)
{
    auto const* file = std::getenv("ORVANE_ENDPOINTS");
    if (file == nullptr || *file == '\0')
        return base;
    return net::load_service_endpoints(file, std::move(base));
}

} // namespace orvane::launcher
