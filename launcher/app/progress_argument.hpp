// A call made with a progress callback reaches its command with the channel's number as the `progress`
// argument, the form the command layer reads. The transports add it; the front end never spells it.
#pragma once

#include "bridge/progress_channel.hpp"

#include <string>
#include <string_view>

namespace orvane::launcher {

// `arguments_json` with a `progress` member set to `channel`. Arguments that are not an object, or that already
// name a progress channel, pass unchanged: the command's own argument check then answers them. Pure.
[[nodiscard]] std::string with_progress_argument(std::string_view arguments_json, ProgressChannel channel);

} // namespace orvane::launcher
