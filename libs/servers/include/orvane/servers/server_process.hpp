// One running dedicated server as the launcher holds it: the child process, its console, whether it has
// finished starting, whether a stop was asked for, and the broadcast of what its output says about world saving.
// Shared (by reference counting) between the table of running servers, the two output readers, the exit watcher
// and the commands that write to its console.
#pragma once

#include <orvane/core/process.hpp>
#include <orvane/core/result.hpp>
#include <orvane/servers/server_console.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::servers {

// How many save events a waiter may leave unread before it is told it fell behind.
inline constexpr std::size_t save_event_room = 16;

// How long a console line may wait for room in the server's input. A server reads its console at once; one that
// left 64 KiB unread is hung, and the writer (a command holding the server's operation lock, or the exit) gives up.
inline constexpr std::chrono::milliseconds default_console_write_limit { 5000 };

class ServerProcess;

// One waiter's view of the save events sent after it subscribed. Unsubscribes when destroyed.
class SaveEventSubscription {
public:
    enum class Failure : std::uint8_t { Lagged, Closed, TimedOut };

    SaveEventSubscription(SaveEventSubscription&&) noexcept;
    SaveEventSubscription& operator=(SaveEventSubscription&&) = delete;
    ~SaveEventSubscription();

    // The next event, waiting until `deadline`. Lagged once more than save_event_room were left unread (the
    // oldest are gone), Closed once the server's output has ended and everything sent was read.
    [[nodiscard]] tl::expected<SaveEvent, Failure> receive(std::chrono::steady_clock::time_point deadline);

private:
    friend class ServerProcess;
    struct Queue;
    SaveEventSubscription(ServerProcess& process, std::shared_ptr<Queue> queue);

    ServerProcess* m_process;
    std::shared_ptr<Queue> m_queue;
};

class ServerProcess {
public:
    ServerProcess(std::string server_id, core::ChildProcess child, std::string level_name,
                  std::chrono::milliseconds console_write_limit = default_console_write_limit);
    ServerProcess(ServerProcess const&) = delete;
    ServerProcess& operator=(ServerProcess const&) = delete;

    [[nodiscard]] std::string const& server_id() const { return m_server_id; }
    // The world folder's name when the server started.
    [[nodiscard]] std::string const& level_name() const { return m_level_name; }
    [[nodiscard]] int pid() const { return m_child.pid(); }

    [[nodiscard]] bool ready() const { return m_ready.load(); }
    // Sets the ready flag; true only for the call that set it first, so two streams report "running" once.
    [[nodiscard]] bool mark_ready() { return !m_ready.exchange(true); }

    // Records the first stop request; false (and nothing changes) when one was recorded before. Any thread.
    [[nodiscard]] bool request_stop(std::chrono::steady_clock::time_point at);
    [[nodiscard]] std::optional<std::chrono::steady_clock::time_point> stop_requested_at() const;

    // Writes `text` and a line feed to the console, one writer at a time so lines never interleave. InvalidInput
    // "the server's console is closed" once the server has closed its input or the pipe broke; Process "could not
    // send {what}: {why}" ("the command" unless told), also when the server did not read it within the console
    // write limit. Blocks on the pipe up to that limit.
    [[nodiscard]] Status write_console_line(std::string_view text, std::string_view what = "the command");
    // Asks the server to stop: "stop" on its console, or, when the console is closed, the end of the process at
    // once. Process "could not send stop: {why}" or "could not stop the server: {why}". Blocks on the pipe up to
    // the console write limit.
    [[nodiscard]] Status ask_to_stop();

    // The exit status once the child has ended, waiting at most `timeout`. Process when the wait itself fails.
    [[nodiscard]] Result<std::optional<core::ExitStatus>> wait_for_exit(std::chrono::milliseconds timeout);
    // Ends the child's process group and waits for it. Process when the signal cannot be sent.
    [[nodiscard]] Result<core::ExitStatus> kill_and_wait();

    // Sends `event` to every subscriber. Any thread.
    void publish_save_event(SaveEvent event);
    // Subscribers then drain what they hold and hear Closed.
    void close_save_events();
    [[nodiscard]] SaveEventSubscription subscribe_save_events();

private:
    friend class SaveEventSubscription;
    void unsubscribe(SaveEventSubscription::Queue const* queue);
    // Holding m_console.
    [[nodiscard]] Status write_console_line_locked(std::string_view text, std::string_view what);

    std::string const m_server_id;
    std::string const m_level_name;
    core::ChildProcess m_child; // Its wait, try-wait and kill are safe from several threads at once.
    std::chrono::milliseconds const m_console_write_limit;
    std::mutex m_console; // One console writer at a time.
    std::atomic<bool> m_ready { false };
    mutable std::mutex m_stop_mutex;
    std::optional<std::chrono::steady_clock::time_point> m_stop_requested_at;

    std::mutex m_events_mutex;
    std::condition_variable m_events_changed;
    std::list<std::shared_ptr<SaveEventSubscription::Queue>> m_subscribers;
    bool m_events_closed = false;
};

// Sends `command` (unchecked: the launcher's own) and waits for one of `accepted`, subscribing first so no answer
// is missed. The event that came; Process "the server could not save the world; check its log and available disk
// space" when SaveFailed arrives while Saved is awaited, "could not confirm {command}: {why}" when the waiter fell
// behind or the output ended, "the server did not confirm {command}; stop it and retry the backup" after `limit`;
// write_console_line's errors. Blocks up to `limit`.
[[nodiscard]] Result<SaveEvent> confirm_console_command(ServerProcess& process, std::string_view command,
                                                        std::vector<SaveEvent> const& accepted,
                                                        std::chrono::milliseconds limit = std::chrono::seconds(30));

// Reads one output stream of the server to its end, line by line (invalid UTF-8 replaced, over-long lines cut, so
// the server never blocks on a full pipe): publishes each line's save event, hands the line with its secrets
// masked to `on_line` (a key at the end of one line masks the value on the next), calls `on_ready` for the first
// ready line of either stream, and appends the masked line to `console_log` (created with its folder, as
// core::open_own_file opens it: a link at its name is replaced, never written through; write failures are
// ignored). Blocks until the stream ends.
void pump_server_output(ServerProcess& process, int fd, std::filesystem::path const& console_log,
                        std::function<void(std::string_view line)> const& on_line,
                        std::function<void()> const& on_ready);

struct ExitWatch {
    std::chrono::milliseconds poll_interval { 400 };
    std::chrono::milliseconds stop_grace { 30'000 }; // After a stop request, the server gets this long to end.
};

// Waits for the server to end, killing it once a stop request is older than `stop_grace`. The exit status; the
// error of a wait that failed. Blocks until then.
[[nodiscard]] Result<core::ExitStatus> watch_server_exit(ServerProcess& process, ExitWatch timings = {});

} // namespace orvane::servers
