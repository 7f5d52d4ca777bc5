#include <orvane/core/unique_fd.hpp>

#include <unistd.h>

namespace orvane::core {

void UniqueFd::reset(int fd)
{
    // Linux releases the descriptor even when close fails, so a retry on EINTR could close someone else's.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

} // namespace orvane::core
