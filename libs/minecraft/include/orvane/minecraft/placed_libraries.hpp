// The libraries a loader's installer writes into the libraries folder itself: nothing fetches them, so an install
// checks that they are there and intact before the version counts as installed.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <vector>

namespace orvane::minecraft {

// Each file of `placed` (a plan's `placed`) must be a regular file of its published size and digests. NotFound
// "{label} is missing from {path}: the loader's installer did not place it"; InvalidInput "{label} at {path} holds
// {n} bytes where its document gives {size}"; Integrity naming the digest; Io. Blocks on the file system (it hashes
// every file); any thread.
[[nodiscard]] Status check_placed_libraries(std::vector<PlannedDownload> const& placed);

} // namespace orvane::minecraft
