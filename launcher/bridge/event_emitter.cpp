/*
 * Queues deliveries under one mutex and hands them to the sink, or to a command's responder, from
 * a single thread. `post` and `answer` append to the shared queue and wake that thread, which
 * swaps the whole queue out and delivers the batch unlocked. Destruction requests a stop, which
 * the thread obeys only once the queue is empty.
 */
#include "bridge/event_emitter.hpp"

namespace orvane::launcher {

EventEmitter::EventEmitter(EventSink& sink, EventEmitterOptions options)
    : m_sink(sink), m_options(options), m_thread([this](std::stop_token stop) { deliver_until_stopped(stop); })
{
}

EventEmitter::~EventEmitter()
{
    // The stop also wakes a waiting thread, because the wait is given the token; no notify is
    // needed.
    m_thread.request_stop();
    m_thread.join();
}

void EventEmitter::post(Delivery delivery)
{
    {
        std::lock_guard const lock(m_mutex);
        // Answers waiting here count towards the limit, but a batch already taken out does not.
        if (m_queue.size() >= m_options.max_pending) {
            m_dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        m_queue.push_back(std::move(delivery));
    }
    m_wake.notify_one();
}

void EventEmitter::answer(std::unique_ptr<Responder> responder, std::string json, bool rejected)
{
    {
        std::lock_guard const lock(m_mutex);
        m_queue.push_back({ {}, std::nullopt, std::move(json), std::move(responder), rejected });
    }
    m_wake.notify_one();
}

void EventEmitter::deliver_until_stopped(std::stop_token stop)
{
    std::deque<Delivery> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [this] { return !m_queue.empty(); });
            if (m_queue.empty())
                return; // Stopped, and everything queued before the stop has been delivered.
            batch.swap(m_queue);
        }
        // The sink runs without the lock, so emitters never wait for it.
        for (auto& delivery : batch)
            deliver(delivery);
        // Must be empty before the next swap, which would otherwise put delivered items back into
        // the queue.
        batch.clear();
    }
}

void EventEmitter::deliver(Delivery& delivery)
{
    try {
        // Checked first: an answer has an empty event name and no channel, so it would otherwise
        // fall through to `emit`.
        if (delivery.answered && delivery.rejected)
            delivery.answered->reject(std::move(delivery.payload));
        else if (delivery.answered)
            delivery.answered->resolve(std::move(delivery.payload));
        else if (delivery.channel)
            m_sink.send(*delivery.channel, std::move(delivery.payload));
        else
            m_sink.emit(delivery.event, std::move(delivery.payload));
    } catch (...) {
        // A failed delivery is dropped; the emitting work and the later events go on.
        m_dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace orvane::launcher
