// Percent-encoding of one path segment of an address built from outside text.
#pragma once

#include <string>
#include <string_view>

namespace orvane::minecraft {

// Every byte but the unreserved ones (letters, digits, '-', '.', '_', '~') as %XX, so '/', '?', '#' and '%'
// cannot change which resource is asked for. Pure; any thread.
[[nodiscard]] std::string encode_path_segment(std::string_view text);

} // namespace orvane::minecraft
