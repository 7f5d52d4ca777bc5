/*
 * Keeps one process-wide set of paths in use: acquire waits until its path is absent, then inserts
 * it; the destructor erases it and wakes the waiters.
 */
#include "destination_locks.hpp"

#include <orvane/core/error.hpp>

#include <condition_variable>
#include <mutex>
#include <set>

namespace orvane::net {

namespace {

struct HeldDestinations {
    std::mutex mutex;
    std::condition_variable_any released;
    std::set<std::filesystem::path> held;
};

HeldDestinations& held_destinations()
{
    static HeldDestinations instance;
    return instance;
}

std::filesystem::path lock_key(std::filesystem::path const& dest)
{
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(dest, ignored);
    // Normalised as text, so "/a/x/../b" and "/a/b" share one key.
    return (absolute.empty() ? dest : absolute).lexically_normal();
}

} // namespace

Result<DestinationLock> DestinationLock::acquire(std::filesystem::path const& dest, std::stop_token const& stop)
{
    auto key = lock_key(dest);
    auto& registry = held_destinations();
    std::unique_lock lock(registry.mutex);
    // False only when a stop is requested while the path is still held; a free path is granted
    // regardless.
    if (!registry.released.wait(lock, stop, [&] { return !registry.held.contains(key); }))
        return fail(core::CoreError::cancelled());
    registry.held.insert(key);
    return DestinationLock(std::move(key));
}

DestinationLock::DestinationLock(std::filesystem::path key) : m_key(std::move(key)) { }

DestinationLock::DestinationLock(DestinationLock&& other) noexcept : m_key(std::move(other.m_key))
{
    // A moved-from path may keep its text, which would make both destructors release the key.
    other.m_key.clear();
}

DestinationLock::~DestinationLock()
{
    if (m_key.empty())
        return;
    auto& registry = held_destinations();
    {
        std::lock_guard const lock(registry.mutex);
        registry.held.erase(m_key);
    }
    // Waiters for different paths share this condition, so waking just one could miss the right
    // one.
    registry.released.notify_all();
}

} // namespace orvane::net
