// One writer per destination file in this process: two downloads of the same file would otherwise write one
// `.part` at once and interleave their bytes.
#pragma once

#include <orvane/core/result.hpp>

#include <filesystem>
#include <stop_token>

namespace orvane::net {

class DestinationLock {
public:
    // Waits until no other holder has `dest` (compared as an absolute, normalised path). Cancelled on `stop`.
    [[nodiscard]] static Result<DestinationLock> acquire(std::filesystem::path const& dest, std::stop_token const& stop);
    DestinationLock(DestinationLock&& other) noexcept;
    DestinationLock& operator=(DestinationLock&&) = delete;
    ~DestinationLock();

private:
    explicit DestinationLock(std::filesystem::path key);

    std::filesystem::path m_key; // Empty once moved from.
};

} // namespace orvane::net
