// Sole ownership of a POSIX file descriptor: closed once, when the owner goes.
#pragma once

#include <utility>

namespace orvane::core {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) { }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) { }
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(UniqueFd const&) = delete;
    UniqueFd& operator=(UniqueFd const&) = delete;
    ~UniqueFd() { reset(); }

    // -1 when empty.
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }
    // Closes the held descriptor (errors from close are of no use to anyone here) and takes `fd`.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

} // namespace orvane::core
