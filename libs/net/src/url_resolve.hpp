// Redirect targets are resolved against the address that answered, as browsers do.
#pragma once

#include <orvane/net/url.hpp>

namespace orvane::net {

// `reference` (a Location header: absolute, or relative to `base`) as an absolute address. InvalidInput
// "invalid download URL" when it does not resolve. Pure; any thread.
[[nodiscard]] Result<Url> resolve_url(Url const& base, std::string_view reference);

} // namespace orvane::net
