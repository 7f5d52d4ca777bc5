// One holder per path at a time inside this process, paths compared absolute and normalised ("a/../b" is "b").
// Each use keeps its own set (download destinations, version folders), so unrelated uses never wait on each other.
#pragma once

#include <orvane/core/result.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>

namespace orvane::core {

class PathLocks {
public:
    // Holding one path; releases it when destroyed (on any thread). The set must outlive it.
    class Held {
    public:
        Held(Held&& other) noexcept;
        Held& operator=(Held&&) = delete;
        ~Held();

    private:
        friend class PathLocks;
        Held(PathLocks& locks, std::filesystem::path key);

        PathLocks* m_locks; // Empty once moved from.
        std::filesystem::path m_key;
    };

    PathLocks() = default;
    PathLocks(PathLocks const&) = delete;
    PathLocks& operator=(PathLocks const&) = delete;

    // Never waits: empty while another holder has `path`. Any thread.
    [[nodiscard]] std::optional<Held> try_acquire(std::filesystem::path const& path);
    // Waits until `path` is free. Any thread.
    [[nodiscard]] Held acquire(std::filesystem::path const& path);
    // Waits until `path` is free; Cancelled when `stop` is requested first. Any thread.
    [[nodiscard]] Result<Held> acquire(std::filesystem::path const& path, std::stop_token const& stop);

private:
    void release(std::filesystem::path const& key);

    std::mutex m_mutex;
    std::condition_variable_any m_released;
    std::set<std::filesystem::path> m_held;
};

} // namespace orvane::core
