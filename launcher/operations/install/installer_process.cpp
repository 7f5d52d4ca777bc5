#include "operations/install/installer_process.hpp"

#include "operations/install/install_progress.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/line_reader.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/redact.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds output_report_interval { 300 };
constexpr std::chrono::milliseconds exit_poll_interval { 200 };

// The installer's last output lines, for the failure message.
class OutputTail {
public:
    void push(std::string line)
    {
        std::lock_guard const hold(m_mutex);
        m_lines.push_back(std::move(line));
        while (m_lines.size() > installer_tail_lines)
            m_lines.pop_front();
    }

    [[nodiscard]] std::string joined() const
    {
        std::lock_guard const hold(m_mutex);
        std::string text;
        for (auto const& line : m_lines) {
            if (!text.empty())
                text += '\n';
            text += line;
        }
        return text;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

// Reads one output stream to its end, or until `stop` is readable; invalid UTF-8 is replaced, never a reason to stop
// (a stream nobody reads stalls the installer once its pipe is full).
void pump_installer_output(int fd, int stop, EventEmitter& events, std::string const& id, OutputTail& tail)
{
    auto last_report = Clock::now() - std::chrono::seconds(1);
    // A key printed at the end of one line masks the value the installer prints on the next.
    core::StreamRedactor redactor;
    auto const ended = core::read_lines_until(fd, stop, [&](std::string_view line) {
        auto masked = redactor.redact_line(line);
        auto const now = Clock::now();
        if (now - last_report >= output_report_interval) {
            last_report = now;
            emit_install_progress(events, id, "installer", masked, 0, 0, 0, 0);
        }
        tail.push(std::move(masked));
    });
    // A read failure ends the pump like the end of the stream: the exit code decides.
    core::warn_on_failure(ended, "orvane::install", "the installer's output could not be read");
}

// Ends the output pumps once the installer's output has been waited for long enough. The pumps watch one end of a
// pipe and the run holds the other: closing it, or the run's end, stops them. A process the installer started in
// a session of its own is out of reach of its group's end and can hold the streams open for as long as it lives.
struct PumpStop {
    std::shared_ptr<core::UniqueFd const> watched;
    core::UniqueFd trigger;
};

Result<PumpStop> make_pump_stop()
{
    std::array<int, 2> fds {};
    if (::pipe2(fds.data(), O_CLOEXEC) < 0)
        return fail(core::CoreError::process(fmt::format(
            "could not set up the installer's output: {}", std::error_code(errno, std::system_category()).message())));
    return PumpStop { std::make_shared<core::UniqueFd const>(fds[0]), core::UniqueFd(fds[1]) };
}

// One pump per stream on the blocking pool. The future is ready once the stream has ended or the pump was stopped,
// or when the runtime drops the pump unstarted. Our end of the stream is closed by then: a process still writing
// to it gets SIGPIPE, or EPIPE where it ignores that.
std::future<void> start_output_pump(AppState& state, EventEmitter& events, std::string id, core::UniqueFd fd,
                                    std::shared_ptr<core::UniqueFd const> stop, std::shared_ptr<OutputTail> tail)
{
    std::promise<void> read;
    auto ended = read.get_future();
    state.runtime.spawn_blocking([&events, id = std::move(id), fd = std::move(fd), stop = std::move(stop),
                                  tail = std::move(tail), read = std::move(read)]() mutable {
        pump_installer_output(fd.get(), stop->get(), events, id, *tail);
        fd.reset();
        read.set_value();
    });
    return ended;
}

std::string describe_exit(core::ExitStatus const& status)
{
    if (status.code)
        return fmt::format("exit code: {}", *status.code);
    return fmt::format("signal: {}", status.signal.value_or(0));
}

std::string describe_limit(std::chrono::milliseconds limit)
{
    if (limit >= std::chrono::minutes(2))
        return fmt::format("{} minutes", std::chrono::duration_cast<std::chrono::minutes>(limit).count());
    return fmt::format("{} seconds", std::chrono::ceil<std::chrono::seconds>(limit).count());
}

} // namespace

Status run_installer_process(AppState& state, EventEmitter& events, std::string const& id, fs::path const& jar,
                             core::JavaRuntime const& java, CancelFlag const& cancel)
{
    auto const game = state.layout.versions_dir().parent_path();
    auto const& timings = state.installer_timings;
    core::ProcessSpec spec;
    spec.program = java.path;
    spec.args = { "-jar", jar.string(), "--installClient", game.string() };
    spec.working_directory = game;
    spec.stdout_mode = core::StdioMode::Pipe;
    spec.stderr_mode = core::StdioMode::Pipe;
    // A killed launcher must not leave an installer writing into the game folder behind it.
    spec.on_parent_exit = core::OnParentExit::Kill;
    auto const deadline = Clock::now() + timings.time_limit;
    auto pump_stop = ORVANE_TRY(make_pump_stop());
    auto child = core::spawn_process(spec);
    if (!child)
        return fail(core::CoreError::process(
            fmt::format("could not start {} with {}: {}", jar.string(), java.path, child.error().message())));

    auto const tail = std::make_shared<OutputTail>();
    std::array output_read { start_output_pump(state, events, id, child->take_stdout(), pump_stop.watched, tail),
                             start_output_pump(state, events, id, child->take_stderr(), pump_stop.watched, tail) };
    // The last lines are read before the step reports why it ended, but only for so long after the installer;
    // then the pumps are stopped, and the step answers once they have ended.
    auto const finish = [&](Status outcome) {
        auto const drain_deadline = Clock::now() + timings.output_drain;
        for (auto& read : output_read)
            read.wait_until(drain_deadline);
        pump_stop.trigger.reset();
        for (auto& read : output_read)
            read.wait_until(drain_deadline + installer_pump_stop_limit);
        return outcome;
    };
    // The installer is ended with its process group, also once it has exited by itself: what it left running in
    // the group goes with it (the zombie keeps the group's id ours until it is reaped), and so do the streams it
    // held open.
    auto const end_installer = [&] {
        core::warn_on_failure(child->kill(), "orvane::install", "the installer could not be ended");
        return child->wait();
    };
    auto const stop_installer = [&] {
        core::warn_on_failure(end_installer(), "orvane::install", "the installer could not be reaped");
    };

    while (true) {
        if (cancel->requested()) {
            stop_installer();
            return finish(fail(core::CoreError::cancelled()));
        }
        auto const now = Clock::now();
        if (now >= deadline) {
            stop_installer();
            static_cast<void>(finish({}));
            return fail(core::CoreError::process(
                fmt::format("the installer did not finish within {} and was ended. Last output:\n{}",
                            describe_limit(timings.time_limit), tail->joined())));
        }
        auto const exited = child->wait_for_exit(
            std::min(exit_poll_interval, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
        if (!exited) {
            stop_installer();
            return finish(fail(core::CoreError::process(exited.error().message())));
        }
        if (!*exited)
            continue;
        auto const ended = end_installer();
        static_cast<void>(finish({}));
        if (!ended)
            return fail(core::CoreError::process(ended.error().message()));
        if (!ended->success())
            return fail(core::CoreError::process(fmt::format("the installer exited with {}. Last output:\n{}",
                                                             describe_exit(*ended), tail->joined())));
        return {};
    }
}

} // namespace orvane::launcher
