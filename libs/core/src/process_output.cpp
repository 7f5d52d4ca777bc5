/*
 * Runs a child process and gathers its stdout and stderr into separate strings, with one deadline
 * shared by reading and waiting. Both pipes are non-blocking and polled together, so output on one
 * is not held up by silence on the other. Once both are closed, the child gets the remaining time
 * to exit; a timeout at either stage goes through the same kill, reap and error path.
 */
#include <orvane/core/process_output.hpp>

#include <orvane/core/warn_on_failure.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace orvane::core {

namespace {

using Clock = std::chrono::steady_clock;

struct Stream {
    UniqueFd fd;
    std::string* sink;
};

// Reads what is there without blocking; closes the stream at its end or on a read error.
void drain(Stream& stream, std::size_t max_bytes)
{
    std::array<char, 8192> buffer {};
    while (true) {
        auto const count = ::read(stream.fd.get(), buffer.data(), buffer.size());
        if (count > 0) {
            // Bytes past the limit are still read but dropped, so a full pipe does not block the
            // child. With a limit of 10000 and 8192 bytes held, a read of 4000 adds 1808.
            auto const room = max_bytes - std::min(max_bytes, stream.sink->size());
            stream.sink->append(buffer.data(), std::min(room, static_cast<std::size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        stream.fd.reset();
        return;
    }
}

int poll_timeout(Clock::time_point deadline)
{
    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll wait forever, so a passed deadline becomes 0.
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, INT_MAX));
}

Status give_up(ChildProcess& child, ProcessSpec const& spec, CollectLimits const& limits)
{
    warn_on_failure(child.kill(), "orvane::process", "a program past its time limit could not be ended");
    warn_on_failure(child.wait(), "orvane::process", "a program past its time limit could not be reaped");
    return fail(CoreError::process(
        fmt::format("{} did not finish within {} ms", spec.program.string(), limits.time_limit.count())));
}

} // namespace

Result<CollectedOutput> run_collecting_output(ProcessSpec spec, CollectLimits limits)
{
    spec.stdout_mode = StdioMode::Pipe;
    spec.stderr_mode = StdioMode::Pipe;
    auto const deadline = Clock::now() + limits.time_limit;
    auto child = ORVANE_TRY(spawn_process(spec));

    CollectedOutput output;
    std::array streams { Stream { child.take_stdout(), &output.standard_output },
        Stream { child.take_stderr(), &output.standard_error } };
    for (auto& stream : streams)
        (void)::fcntl(stream.fd.get(), F_SETFL, ::fcntl(stream.fd.get(), F_GETFL) | O_NONBLOCK);

    while (streams[0].fd.valid() || streams[1].fd.valid()) {
        std::array<pollfd, 2> watched {};
        // poll skips negative descriptors, which lets a closed stream keep its slot and the
        // indexes stay matched.
        for (std::size_t i = 0; i < streams.size(); ++i)
            watched[i] = { streams[i].fd.valid() ? streams[i].fd.get() : -1, POLLIN, 0 };
        auto const ready = ::poll(watched.data(), watched.size(), poll_timeout(deadline));
        if (ready < 0 && errno != EINTR)
            break; // Cannot watch the pipes any more: fall through to waiting, which keeps the limit.
        // The timeout is cut to whole milliseconds, so poll can return just before the deadline;
        // the clock decides.
        if (ready == 0 && Clock::now() >= deadline)
            return fail(give_up(child, spec, limits).error());
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // A hang-up may arrive without POLLIN; drain must still run to meet the end and close
            // the stream, or the loop would spin.
            if (watched[i].fd >= 0 && watched[i].revents != 0)
                drain(streams[i], limits.max_bytes_per_stream);
        }
    }

    auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    auto status = ORVANE_TRY(child.wait_for(std::max(left, std::chrono::milliseconds(0))));
    if (!status)
        return fail(give_up(child, spec, limits).error());
    output.status = *status;
    return output;
}

} // namespace orvane::core
