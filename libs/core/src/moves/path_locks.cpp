/*
 * Lets one holder at a time work on a path: a key stays in a set guarded by the mutex while its
 * Held lives, and the Held's destructor takes it out and wakes the waiters.
 */
#include <orvane/core/path_locks.hpp>

#include <orvane/core/error.hpp>

#include <utility>

namespace orvane::core {

namespace {

namespace fs = std::filesystem;

// By text alone: `/a/./b/../c` and `/a/c` share a key, a link and its target do not.
fs::path lock_key(fs::path const& path)
{
    std::error_code ignored;
    auto absolute = fs::absolute(path, ignored);
    return (absolute.empty() ? path : absolute).lexically_normal();
}

} // namespace

PathLocks::Held::Held(PathLocks& locks, fs::path key) : m_locks(&locks), m_key(std::move(key)) { }

PathLocks::Held::Held(Held&& other) noexcept
    : m_locks(std::exchange(other.m_locks, nullptr))
    , m_key(std::move(other.m_key))
{
}

PathLocks::Held::~Held()
{
    // Null once moved from, so a path is released only once.
    if (m_locks != nullptr)
        m_locks->release(m_key);
}

std::optional<PathLocks::Held> PathLocks::try_acquire(fs::path const& path)
{
    auto key = lock_key(path);
    std::lock_guard const lock(m_mutex);
    if (!m_held.insert(key).second)
        return std::nullopt;
    return Held(*this, std::move(key));
}

PathLocks::Held PathLocks::acquire(fs::path const& path)
{
    auto key = lock_key(path);
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return !m_held.contains(key); });
    m_held.insert(key);
    return Held(*this, std::move(key));
}

Result<PathLocks::Held> PathLocks::acquire(fs::path const& path, std::stop_token const& stop)
{
    auto key = lock_key(path);
    std::unique_lock lock(m_mutex);
    // A stop ends the wait, yet the predicate decides the result: a path free at that moment is
    // still taken.
    if (!m_released.wait(lock, stop, [&] { return !m_held.contains(key); }))
        return fail(CoreError::cancelled());
    m_held.insert(key);
    return Held(*this, std::move(key));
}

void PathLocks::release(fs::path const& key)
{
    {
        std::lock_guard const lock(m_mutex);
        m_held.erase(key);
    }
    // Wakes all, as waiters share one condition but wait for different keys.
    m_released.notify_all();
}

} // namespace orvane::core
