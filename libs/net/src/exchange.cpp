/*
 * Hands a response from the engine's thread to the requesting thread through a shared Transfer,
 * whose mutex guards the head, body, failure and paused flag. A caller waits for the head, then
 * draws chunks until nullopt or discards the rest. Taking bytes also restarts a transfer that had
 * paused on a full buffer. Destruction and move assignment first settle the transfer still held.
 */
#include "exchange.hpp"

#include "reactor.hpp"
#include "transfer.hpp"

#include <orvane/core/error.hpp>

#include <utility>

namespace orvane::net {

namespace {

// A body that is not wanted (an error page, a redirect's) is read out to keep its connection only up to this size.
constexpr std::uint64_t longest_discarded_body = 64 * 1024;

} // namespace

// The pool is reached through m_reactor, not the parameter, which has already been moved from;
// this relies on m_reactor being declared before m_chunk.
Exchange::Exchange(std::shared_ptr<Reactor> reactor, std::shared_ptr<Transfer> transfer)
    : m_reactor(std::move(reactor))
    , m_transfer(std::move(transfer))
    , m_chunk(m_reactor->buffers().take())
{
}

Exchange::Exchange(Exchange&&) noexcept = default;

Exchange& Exchange::operator=(Exchange&& other) noexcept
{
    if (this != &other) {
        release();
        m_reactor = std::move(other.m_reactor);
        m_transfer = std::move(other.m_transfer);
        m_chunk = std::move(other.m_chunk);
    }
    return *this;
}

Exchange::~Exchange()
{
    release();
}

// Aborts a transfer still running and hands the buffers back to the pool.
void Exchange::release()
{
    // Null after a move or an earlier release, so there is nothing to settle.
    if (!m_transfer)
        return;
    auto& pool = m_reactor->buffers();
    pool.give(std::move(m_chunk));
    bool running = false;
    {
        std::lock_guard const lock(m_transfer->mutex);
        // An unfinished transfer is aborted unless it is discarding; that one runs on without this
        // object, so its connection can be kept.
        if (m_transfer->finished)
            pool.give(std::move(m_transfer->body)); // The engine no longer touches a finished transfer's buffer.
        else
            running = !m_transfer->discarding;
    }
    if (running)
        m_reactor->abort(std::move(m_transfer));
    m_transfer.reset();
}

Result<ResponseHead> Exchange::head(std::stop_token const& stop)
{
    std::unique_lock lock(m_transfer->mutex);
    m_transfer->changed.wait(lock, stop, [&] { return m_transfer->head || m_transfer->finished; });
    // A head that has arrived wins over a stop or a later failure; next_chunk reports those.
    if (m_transfer->head)
        return *m_transfer->head;
    if (m_transfer->finished)
        return fail(core::CoreError::http(m_transfer->failure.value_or("the server sent no response")));
    return fail(core::CoreError::cancelled());
}

Result<std::optional<std::string_view>> Exchange::next_chunk(std::stop_token const& stop)
{
    m_chunk.clear();
    std::unique_lock lock(m_transfer->mutex);
    m_transfer->changed.wait(lock, stop, [&] { return !m_transfer->body.empty() || m_transfer->finished; });
    if (stop.stop_requested())
        return fail(core::CoreError::cancelled());
    // Bytes that came before a failure are delivered first, and the next call reports the failure.
    if (!m_transfer->body.empty()) {
        m_chunk.swap(m_transfer->body);
        bool const resume = std::exchange(m_transfer->paused, false);
        lock.unlock();
        if (resume)
            m_reactor->resume(m_transfer);
        return std::string_view(m_chunk);
    }
    if (m_transfer->failure)
        return fail(core::CoreError::http(*m_transfer->failure));
    return std::nullopt;
}

void Exchange::discard()
{
    if (!m_transfer)
        return;
    std::unique_lock lock(m_transfer->mutex);
    if (m_transfer->finished)
        return;
    // A length of 65,536 is still read out; 65,537 or an unknown length aborts.
    auto const length = m_transfer->head ? m_transfer->head->content_length : std::nullopt;
    if (!length || *length > longest_discarded_body) {
        lock.unlock();
        m_reactor->abort(m_transfer); // Reading it out would cost more than a new connection.
        return;
    }
    // Set under the lock so the body callback drops bytes instead of storing them or pausing
    // again.
    m_transfer->discarding = true;
    m_transfer->body.clear();
    bool const resume = std::exchange(m_transfer->paused, false);
    lock.unlock();
    if (resume)
        m_reactor->resume(m_transfer);
}

} // namespace orvane::net
