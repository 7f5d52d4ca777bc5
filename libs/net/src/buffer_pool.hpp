// Body buffers kept for reuse. Allocating a fresh buffer per transfer cost more than the transfer itself: large
// allocations come from mmap, so every buffer faulted in new zeroed pages and was handed back on free.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::net {

class BufferPool {
public:
    explicit BufferPool(std::size_t largest_kept) : m_largest_kept(largest_kept) { }

    // An empty buffer, with the capacity of an earlier one when there is one to spare. Any thread.
    [[nodiscard]] std::string take();
    // Keeps `buffer` for a later take, unless the pool is full or the buffer grew unusually large. Any thread.
    void give(std::string buffer);
    // Lets every kept buffer go, when the engine has been idle for a while. Any thread.
    void release_all();

private:
    std::size_t const m_largest_kept;
    std::mutex m_mutex;
    std::vector<std::string> m_spare;
};

} // namespace orvane::net
