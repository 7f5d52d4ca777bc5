// The hold of one writer on a `.part` file: an exclusive flock on it, kept while the file is written, verified and
// renamed. The destination locks of the download engine serialise writers inside one process only; this is what
// keeps two processes sharing a data folder from writing one `.part` at once.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>

namespace orvane::net {

// How a writer waits for another holder of the `.part`.
struct PartWait {
    // The holder is waited for while its file changes; this long without a change, it counts as stalled.
    std::chrono::milliseconds quiet_limit;
    std::stop_token stop;
    // Told the holder's file size when it changes; may be empty.
    std::function<void(std::uint64_t size)> on_change;
};

enum class PartWaited : bool { No, Yes };

class PartLock {
public:
    // Opens `part` (creating it, and its folder when missing; a link is refused, not followed) and takes the lock,
    // waiting for another holder as `wait` says. The lock counts only on the file still named `part`: a holder that
    // finished renamed its file away, and the file then at that name is locked instead. Other "{part} is held by
    // another program, ..." when the holder stalls; Cancelled; InvalidInput for anything but a regular file; Io
    // with the path. Blocks the calling thread; any thread.
    [[nodiscard]] static Result<PartLock> take(std::filesystem::path part, PartWait const& wait);

    PartLock(PartLock&& other) noexcept = default;
    PartLock& operator=(PartLock&&) = delete;
    // Removes the file when it is still empty and still named `part` (this hold made it for nothing, or a failure
    // left nothing to resume), then releases the lock.
    ~PartLock();

    // Whether another holder had the file first: it may have left the finished file under its final name.
    [[nodiscard]] PartWaited waited() const { return m_waited; }

private:
    PartLock(std::filesystem::path part, core::UniqueFd fd, PartWaited waited);

    std::filesystem::path m_part;
    core::UniqueFd m_fd; // Empty once moved from.
    PartWaited m_waited;
};

} // namespace orvane::net
