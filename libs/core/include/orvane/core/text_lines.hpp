// Splitting text into lines, the one way the launcher reads line-based text it holds whole.
#pragma once

#include <string_view>
#include <vector>

namespace orvane::core {

// Lines split at LF; a CR right before an LF is removed; a final LF makes no extra line, and a final line without
// one is kept. The views point into `text`. Pure; any thread.
[[nodiscard]] std::vector<std::string_view> split_lines(std::string_view text);

} // namespace orvane::core
