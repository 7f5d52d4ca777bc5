#include <orvane/core/try_lock.hpp>

namespace orvane::core {

TryLock::Guard::~Guard()
{
    if (m_lock == nullptr)
        return;
    // Notified under the lock: once it is free, a waiter may take it, release it and destroy it.
    std::lock_guard const lock(m_lock->m_mutex);
    m_lock->m_held = false;
    m_lock->m_released.notify_one();
}

std::optional<TryLock::Guard> TryLock::try_acquire()
{
    std::lock_guard const lock(m_mutex);
    if (m_held)
        return std::nullopt;
    m_held = true;
    return Guard(*this);
}

TryLock::Guard TryLock::acquire()
{
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [this] { return !m_held; });
    m_held = true;
    return Guard(*this);
}

} // namespace orvane::core
