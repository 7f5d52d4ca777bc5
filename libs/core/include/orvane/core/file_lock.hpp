// Waiting for a file lock (flock) that another process may hold, for a bounded time: a lock another program keeps
// for ever must end in a message, never in a hang. Locks of two open files conflict even inside one process.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <stop_token>

namespace orvane::core {

// `file`, created when missing with `mode`, opened only to carry a lock: never through a link (which would create
// its target anywhere), without waiting on a FIFO in its place, and only when it is a regular file. InvalidInput
// "{path} is a link", "{path} is not a regular file"; Io with the path. Blocks on the file system; any thread.
[[nodiscard]] Result<UniqueFd> open_lock_file(std::filesystem::path const& file, unsigned mode = 0644);

// As open_lock_file, for a file that is then written through the same descriptor: opened for reading and writing,
// and refused unless this is its only name, so no write lands in a file that another name shares. InvalidInput
// "{path} is a link", "{path} is not a regular file", "{path} has another name"; Io with the path. Blocks on the
// file system; any thread.
[[nodiscard]] Result<UniqueFd> open_written_lock_file(std::filesystem::path const& file, unsigned mode = 0644);

// Whether the open file `fd` is still the one `file` names (a link there is not followed). The holder of a lock
// file may rename or remove it before letting go: a lock granted on a file no longer at its name guards nothing.
// Any thread.
[[nodiscard]] bool still_named(int fd, std::filesystem::path const& file);
// The same with the open file's status already at hand (from fstat), which spares asking for it again.
[[nodiscard]] bool still_named(struct stat const& held, std::filesystem::path const& file);

enum class FileLockMode : bool { Shared, Exclusive };

enum class FileLocked : bool { No, Yes };

// Takes an flock of `mode` on the open file `fd`, asking again every 20 ms while another holder's lock conflicts,
// for at most `wait` (zero: one try). No when `wait` ran out first; Cancelled when `stop` is requested first; Io
// with `path`, which only names the file in errors, for any other refusal. Blocks the calling thread; any thread.
[[nodiscard]] Result<FileLocked> lock_file_within(int fd, std::filesystem::path const& path, FileLockMode mode,
                                                  std::chrono::milliseconds wait, std::stop_token const& stop = {});

} // namespace orvane::core
