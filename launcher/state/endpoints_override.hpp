// Which servers the launcher talks to: the defaults, or the defaults with the overrides of the file that
// ORVANE_ENDPOINTS names. End-to-end runs of the real programs point them at loopback fakes this way.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/net/service_endpoints.hpp>

namespace orvane::launcher {

// `base` with the overrides of the file ORVANE_ENDPOINTS names, or `base` itself when it names none.
[[nodiscard]] Result<net::ServiceEndpoints> endpoints_from_environment(net::ServiceEndpoints base = {});

} // namespace orvane::launcher
