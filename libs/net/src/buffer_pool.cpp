#include "buffer_pool.hpp"

namespace orvane::net {

namespace {

// Two buffers per transfer in flight, for far more transfers than the launcher runs at once.
constexpr std::size_t most_kept = 128;

} // namespace

std::string BufferPool::take()
{
    std::lock_guard const lock(m_mutex);
    if (m_spare.empty())
        return {};
    auto buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void BufferPool::give(std::string buffer)
{
    if (buffer.capacity() == 0 || buffer.capacity() > m_largest_kept)
        return;
    buffer.clear();
    std::lock_guard const lock(m_mutex);
    if (m_spare.size() < most_kept)
        m_spare.push_back(std::move(buffer));
}

void BufferPool::release_all()
{
    std::vector<std::string> released;
    std::lock_guard const lock(m_mutex);
    released.swap(m_spare);
}

} // namespace orvane::net
