// A lock with one holder at a time whose busy state can be refused at once ("an install is already running")
// instead of waited for. Unlike std::mutex, its guard may be released on any thread, so a command can take it
// and a job on another thread can end holding it.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace orvane::core {

class TryLock {
public:
    // Holding the lock; releases it when destroyed.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : m_lock(std::exchange(other.m_lock, nullptr)) { }
        Guard& operator=(Guard&&) = delete;
        ~Guard();

    private:
        friend class TryLock;
        explicit Guard(TryLock& lock) : m_lock(&lock) { }

        TryLock* m_lock;
    };

    TryLock() = default;
    TryLock(TryLock const&) = delete;
    TryLock& operator=(TryLock const&) = delete;

    // Never waits: empty while another holder has it. Any thread.
    [[nodiscard]] std::optional<Guard> try_acquire();
    // Waits until the lock is free. Any thread.
    [[nodiscard]] Guard acquire();

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
};

} // namespace orvane::core
