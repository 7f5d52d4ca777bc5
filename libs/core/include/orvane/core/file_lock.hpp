// Waiting for a file lock (flock) that another process may hold, for a bounded time: a lock another program keeps
// for ever must end in a message, never in a hang. Locks of two open files conflict even inside one process.
#pragma once

#include <orvane/core/result.hpp>

#include <chrono>
#include <filesystem>
#include <stop_token>

namespace orvane::core {

enum class FileLockMode : bool { Shared, Exclusive };

enum class FileLocked : bool { No, Yes };

// Takes an flock of `mode` on the open file `fd`, asking again every 20 ms while another holder's lock conflicts,
// for at most `wait` (zero: one try). No when `wait` ran out first; Cancelled when `stop` is requested first; Io
// with `path`, which only names the file in errors, for any other refusal. Blocks the calling thread; any thread.
[[nodiscard]] Result<FileLocked> lock_file_within(int fd, std::filesystem::path const& path, FileLockMode mode,
                                                  std::chrono::milliseconds wait, std::stop_token const& stop = {});

} // namespace orvane::core
