#include "state/endpoints_override.hpp"

#include <cstdlib>

namespace orvane::launcher {

Result<net::ServiceEndpoints> endpoints_from_environment()
{
    auto const* file = std::getenv("ORVANE_ENDPOINTS");
    if (file == nullptr || *file == '\0')
        return net::ServiceEndpoints {};
    return net::load_service_endpoints(file);
}

} // namespace orvane::launcher
