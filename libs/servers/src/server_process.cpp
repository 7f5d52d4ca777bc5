/*
 * Runs the conversation with a live server process: writing to its console, reading its output,
 * and noticing its end. pump_server_output reads each line, publishes the save events it finds and
 * passes on a masked copy; confirm_console_command writes a command and waits on a subscription
 * for the matching event. watch_server_exit polls for the exit and kills the process once a
 * requested stop has taken too long. Three separate mutexes guard the stop time, the console and
 * the event queues.
 */
#include <orvane/core/file_io.hpp>
#include <orvane/core/line_reader.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/warn_on_failure.hpp>
#include <orvane/servers/server_process.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace orvane::servers {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by one subscription and the process's subscriber list. Both fields are read and changed
// under the process's m_events_mutex.
struct SaveEventSubscription::Queue {
    std::deque<SaveEvent> events;
    bool lagged = false;
};

SaveEventSubscription::SaveEventSubscription(ServerProcess& process, std::shared_ptr<Queue> queue)
    : m_process(&process), m_queue(std::move(queue))
{
}

// Clearing the source's process pointer makes its destructor skip unsubscribe, so the moved queue
// stays registered until the new owner is destroyed.
SaveEventSubscription::SaveEventSubscription(SaveEventSubscription&& other) noexcept
    : m_process(std::exchange(other.m_process, nullptr)), m_queue(std::move(other.m_queue))
{
}

// The pointer to the process is not owning, so the process must outlive its subscriptions.
SaveEventSubscription::~SaveEventSubscription()
{
    if (m_process)
        m_process->unsubscribe(m_queue.get());
}

// Waits for the next event, a gap, the end of the events or the deadline. A gap is reported before
// queued events, and queued events before the end, so what arrived before closing can still be
// read.
tl::expected<SaveEvent, SaveEventSubscription::Failure> SaveEventSubscription::receive(Clock::time_point deadline)
{
    std::unique_lock lock(m_process->m_events_mutex);
    bool const woken = m_process->m_events_changed.wait_until(lock, deadline, [&] {
        return m_queue->lagged || !m_queue->events.empty() || m_process->m_events_closed;
    });
    if (!woken)
        return tl::unexpected(Failure::TimedOut);
    if (m_queue->lagged) {
        // The gap is reported once; the next call goes on with the events that stayed in the
        // queue.
        m_queue->lagged = false;
        return tl::unexpected(Failure::Lagged);
    }
    if (m_queue->events.empty())
        return tl::unexpected(Failure::Closed);
    auto const event = m_queue->events.front();
    m_queue->events.pop_front();
    return event;
}

ServerProcess::ServerProcess(std::string server_id, core::ChildProcess child, std::string level_name,
                             std::chrono::milliseconds console_write_limit)
    : m_server_id(std::move(server_id)), m_level_name(std::move(level_name)), m_child(std::move(child)),
      m_console_write_limit(console_write_limit)
{
}

bool ServerProcess::request_stop(Clock::time_point at)
{
    std::lock_guard const lock(m_stop_mutex);
    // The first request fixes the time, so asking again does not extend the grace period that
    // watch_server_exit measures from it.
    if (m_stop_requested_at)
        return false;
    m_stop_requested_at = at;
    return true;
}

std::optional<Clock::time_point> ServerProcess::stop_requested_at() const
{
    std::lock_guard const lock(m_stop_mutex);
    return m_stop_requested_at;
}

Status ServerProcess::write_console_line(std::string_view text, std::string_view what)
{
    // Held across the check and the write, so that lines from two threads do not mix and
    // ask_to_stop cannot come in between.
    std::lock_guard const lock(m_console);
    if (!m_child.stdin_open())
        return fail(core::CoreError::invalid_input("the server's console is closed"));
    return write_console_line_locked(text, what);
}

// The caller must already hold m_console. The text must not contain a line break of its own, as
// the newline added here is what ends the command.
Status ServerProcess::write_console_line_locked(std::string_view text, std::string_view what)
{
    auto line = std::string(text);
    line += '\n';
    if (auto written = m_child.write_stdin(line, m_console_write_limit); !written)
        return fail(core::CoreError::process(fmt::format("could not send {}: {}", what, written.error().text())));
    return {};
}

Status ServerProcess::ask_to_stop()
{
    std::lock_guard const lock(m_console);
    if (m_child.stdin_open())
        return write_console_line_locked("stop", "stop");
    // Nothing can reach a server that no longer reads its console: it ends now, and its watcher reports it.
    if (auto killed = m_child.kill(); !killed)
        return fail(core::CoreError::process(fmt::format("could not stop the server: {}", killed.error().text())));
    return {};
}

Result<std::optional<core::ExitStatus>> ServerProcess::wait_for_exit(std::chrono::milliseconds timeout)
{
    return m_child.wait_for(timeout);
}

Result<core::ExitStatus> ServerProcess::kill_and_wait()
{
    // If the kill fails, its error is returned without waiting, as the wait might then not end.
    ORVANE_TRY(m_child.kill());
    return m_child.wait();
}

void ServerProcess::publish_save_event(SaveEvent event)
{
    {
        std::lock_guard const lock(m_events_mutex);
        for (auto const& queue : m_subscribers) {
            // A full queue gives up one event before it takes the new one, so it does not grow
            // past save_event_room, and a slow subscriber does not hold up the output pump.
            if (queue->events.size() == save_event_room) {
                // Like a bounded broadcast: the oldest goes, and the waiter learns it missed something.
                queue->events.pop_front();
                queue->lagged = true;
            }
            queue->events.push_back(event);
        }
    }
    // Each subscriber waits on the same condition, so all are woken and each checks its own queue.
    m_events_changed.notify_all();
}

void ServerProcess::close_save_events()
{
    {
        std::lock_guard const lock(m_events_mutex);
        m_events_closed = true;
    }
    m_events_changed.notify_all();
}

SaveEventSubscription ServerProcess::subscribe_save_events()
{
    auto queue = std::make_shared<SaveEventSubscription::Queue>();
    // Registering under the lock means that an event is either wholly before this subscription or
    // delivered to it.
    std::lock_guard const lock(m_events_mutex);
    m_subscribers.push_back(queue);
    return SaveEventSubscription(*this, std::move(queue));
}

void ServerProcess::unsubscribe(SaveEventSubscription::Queue const* queue)
{
    std::lock_guard const lock(m_events_mutex);
    m_subscribers.remove_if([&](auto const& held) { return held.get() == queue; });
}

Result<SaveEvent> confirm_console_command(ServerProcess& process, std::string_view command,
                                          std::vector<SaveEvent> const& accepted, std::chrono::milliseconds limit)
{
    // The subscription must exist before the command is written; otherwise a quick answer could be
    // published with nobody listening.
    auto subscription = process.subscribe_save_events();
    // Set once, so unrelated events do not restart the limit, and the time spent writing counts
    // too.
    auto const deadline = Clock::now() + limit;
    ORVANE_TRY(process.write_console_line(command));
    bool const awaits_save = std::find(accepted.begin(), accepted.end(), SaveEvent::Saved) != accepted.end();
    while (true) {
        auto const event = subscription.receive(deadline);
        if (event) {
            if (std::find(accepted.begin(), accepted.end(), *event) != accepted.end())
                return *event;
            // A failed save ends the wait just for callers that accept Saved. For others it is
            // skipped like an unrelated event.
            if (*event == SaveEvent::SaveFailed && awaits_save)
                return fail(core::CoreError::process(
                    "the server could not save the world; check its log and available disk space"));
            continue;
        }
        switch (event.error()) {
        case SaveEventSubscription::Failure::Lagged:
            return fail(core::CoreError::process(
                fmt::format("could not confirm {}: more than {} save messages went unread", command, save_event_room)));
        case SaveEventSubscription::Failure::Closed:
            return fail(core::CoreError::process(
                fmt::format("could not confirm {}: the server's output has ended", command)));
        case SaveEventSubscription::Failure::TimedOut:
            // This leaves the switch, not the loop; the return below then reports the timeout.
            break;
        }
        return fail(core::CoreError::process(
            fmt::format("the server did not confirm {}; stop it and retry the backup", command)));
    }
}

void pump_server_output(ServerProcess& process, int fd, fs::path const& console_log,
                        std::function<void(std::string_view line)> const& on_line,
                        std::function<void()> const& on_ready)
{
    // A key printed at the end of one line masks the value the server prints on the next.
    core::StreamRedactor redactor;
    auto const ended = core::read_lines(fd, [&](std::string_view line) {
        // The event is read from the raw line, because masking could alter the text that
        // parse_save_event compares.
        if (auto const event = parse_save_event(line))
            process.publish_save_event(*event);
        auto const masked = redactor.redact_line(line);
        on_line(masked);
        // is_ready_line is tested first, so mark_ready is not called for ordinary lines; on_ready
        // runs only when mark_ready returns true.
        if (is_ready_line(line) && process.mark_ready())
            on_ready();
        // The console log is a courtesy: a full disk must not stop the reading, or the server blocks on its pipe.
        std::error_code error;
        // The folder and the file are opened anew for each line, so logging resumes if either was
        // removed meanwhile. The masked text is what gets written.
        fs::create_directories(console_log.parent_path(), error);
        if (auto log = core::open_own_file(console_log, core::ExistingBytes::Kept))
            (void)core::FdWriter(log->get(), console_log).write(masked + '\n');
    });
    // A read failure ends the pump like the end of the stream: the exit watcher reports how the server ended.
    core::warn_on_failure(ended, "orvane::server", "the server's output could not be read");
}

Result<core::ExitStatus> watch_server_exit(ServerProcess& process, ExitWatch timings)
{
    while (true) {
        auto const status = ORVANE_TRY(process.wait_for_exit(timings.poll_interval));
        if (status)
            return *status;
        // Without a stop request the loop waits as long as the server runs. With a grace of 30 s
        // and polls of 1 s, the kill comes at the first poll that finds more than 30 s gone.
        auto const requested = process.stop_requested_at();
        if (requested && Clock::now() - *requested > timings.stop_grace)
            return process.kill_and_wait();
    }
}

} // namespace orvane::servers
