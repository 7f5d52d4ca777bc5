// The texts the masking is measured on, each under the name its benchmark row and its instruction count carry.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvane::bench {

struct RedactInput {
    std::string name;                 // "<text>/<bytes>", as "typical_log/8388608".
    std::function<std::string()> make; // Builds the text; a large one is made only for the row that runs.
};

// Every input, in the order the benchmark lists its rows.
[[nodiscard]] std::vector<RedactInput> redact_inputs();

} // namespace orvane::bench
