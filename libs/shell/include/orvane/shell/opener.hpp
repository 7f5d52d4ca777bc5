// Opening an address with the system's default handler, limited to the schemes the launcher hands out.
#pragma once

#include <orvane/core/result.hpp>

#include <string_view>

namespace orvane::shell {

// Ok for "mailto:", "tel:", "http://" and "https://" addresses (scheme case ignored, nothing after it may be
// empty); InvalidInput naming the address otherwise ("file:", "javascript:", no scheme, control characters). Pure.
[[nodiscard]] Status check_openable(std::string_view address);

// Checks the address, then hands it to GIO's default handler. InvalidInput as above; Other with GIO's message
// when no handler could take it. Main thread.
[[nodiscard]] Status open_address(std::string_view address);

} // namespace orvane::shell
