// The script injected at document start into the top frame of our own pages: it defines window.__ORVANE__.
#pragma once

#include <string_view>

namespace orvane::shell {

// The message handler the script posts to: window.webkit.messageHandlers.<name>.
inline constexpr std::string_view bridge_handler_name = "orvane";

[[nodiscard]] std::string_view bridge_script();

} // namespace orvane::shell
