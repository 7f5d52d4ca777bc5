// A value and the one lock that guards it. Readers get copies and writers replace, so no caller keeps a
// reference into shared state after the lock is gone; `with` is for the few operations that must read and
// write under one hold.
#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace orvane::launcher {

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value) : m_value(std::move(value)) { }
    Guarded(Guarded const&) = delete;
    Guarded& operator=(Guarded const&) = delete;

    // Any thread; waits only for a writer.
    [[nodiscard]] T copy() const
    {
        std::shared_lock const lock(m_mutex);
        return m_value;
    }

    // Any thread.
    void replace(T value)
    {
        std::unique_lock const lock(m_mutex);
        m_value = std::move(value);
    }

    // Runs `operation` on the value with the lock held exclusively: keep it short, and never emit, call back or
    // wait on another lock inside it.
    template <class Operation>
    decltype(auto) with(Operation&& operation)
    {
        std::unique_lock const lock(m_mutex);
        return std::forward<Operation>(operation)(m_value);
    }

private:
    mutable std::shared_mutex m_mutex;
    T m_value {};
};

} // namespace orvane::launcher
