/*
 * Queues events and progress messages as ready-made frames and hands them one at a time to the
 * newest reader. emit and send both go through frame and push, while take sleeps on m_wake until a
 * frame, a newer reader or a close ends the wait.
 */
#include "event_stream.hpp"

#include <orvane/core/json.hpp>

namespace orvane::launcher {

namespace {

// The shell's delivery form: [kind, target, payload as JSON text], so the page parses payloads itself and none
// can run as code.
std::string frame(std::string_view kind, std::string_view target_json, std::string_view payload)
{
    // The target goes in unquoted, so callers pass finished JSON: a quoted name for an event, a
    // bare number for a channel.
    std::string text = "data: [";
    json::append_quoted(text, kind);
    text += ',';
    text += target_json;
    text += ',';
    json::append_quoted(text, payload);
    return text + "]\n\n";
}

} // namespace

void EventStream::emit(std::string_view event, std::string payload)
{
    std::string target;
    json::append_quoted(target, event);
    push(frame("e", target, payload));
}

void EventStream::send(ProgressChannel channel, std::string message)
{
    push(frame("p", std::to_string(channel.id), message));
}

void EventStream::push(std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        // A full queue drops the new message and keeps the older ones.
        if (m_closed || m_frames.size() >= max_pending)
            return;
        m_frames.push_back(std::move(text));
    }
    m_wake.notify_all();
}

std::uint64_t EventStream::connect()
{
    std::lock_guard lock(m_mutex);
    // Waiters cannot recheck until the lock is released, so they see the new number although the
    // notification comes first.
    m_wake.notify_all();
    return ++m_reader;
}

std::optional<std::string> EventStream::take(std::uint64_t reader, std::chrono::milliseconds wait)
{
    std::unique_lock lock(m_mutex);
    auto const ready = [&] { return m_closed || m_reader != reader || !m_frames.empty(); };
    if (!m_wake.wait_for(lock, wait, ready))
        return std::string();
    // Tested before the queue: a replaced reader leaves waiting frames to its successor, and a
    // close ends reading even with frames left.
    if (m_closed || m_reader != reader)
        return std::nullopt;
    auto text = std::move(m_frames.front());
    m_frames.pop_front();
    return text;
}

void EventStream::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_wake.notify_all();
}

} // namespace orvane::launcher
