// The connection engine: one libcurl multi handle driven by one thread. Requesting threads hand it transfers and
// take the answers back through an `Exchange`.
#pragma once

#include "buffer_pool.hpp"
#include "exchange.hpp"

#include <orvane/core/result.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane::net {

struct ReactorSettings {
    std::string user_agent;
    std::chrono::milliseconds connect_timeout;
    std::chrono::milliseconds idle_limit;
    std::uint64_t min_rate_bytes_per_second;
    std::chrono::milliseconds min_rate_window;
    std::vector<std::string> connect_to;
    std::filesystem::path extra_ca_file;
};

class Reactor : public std::enable_shared_from_this<Reactor> {
public:
    // Http with libcurl's text when the multi handle cannot be made.
    [[nodiscard]] static Result<std::shared_ptr<Reactor>> start(ReactorSettings settings);
    ~Reactor();
    Reactor(Reactor const&) = delete;
    Reactor& operator=(Reactor const&) = delete;

    // Any thread. The transfer starts on the engine's thread at its next turn.
    [[nodiscard]] Exchange submit(TransferRequest request);

    // Called by an Exchange: abort a transfer, or continue one paused because its reader fell behind.
    void abort(std::shared_ptr<Transfer> transfer);
    void resume(std::shared_ptr<Transfer> transfer);
    [[nodiscard]] BufferPool& buffers() { return m_buffers; }

    struct Multi;
    // Only `start` can name it, so only `start` builds a Reactor, always owned by a shared_ptr.
    class Key {
        friend class Reactor;
        Key() = default;
    };
    Reactor(Key, ReactorSettings settings, std::unique_ptr<Multi> multi);

private:
    void run(std::stop_token const& stop);
    // Wakes the engine's thread if it sleeps; call after queueing, with `m_mutex` released.
    void wake();

    ReactorSettings m_settings;
    BufferPool m_buffers; // Outlives the transfers in `m_multi`.
    std::unique_ptr<Multi> m_multi;
    std::mutex m_mutex; // Guards the three queues below.
    std::vector<std::shared_ptr<Transfer>> m_submitted;
    std::vector<std::shared_ptr<Transfer>> m_aborted;
    std::vector<std::shared_ptr<Transfer>> m_resumed;
    std::atomic<bool> m_sleeping { false }; // The engine's thread waits in poll, or is about to.
    std::jthread m_thread;
};

} // namespace orvane::net
