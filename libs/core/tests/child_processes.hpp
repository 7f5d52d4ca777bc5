// Runs work in several forked processes at once, for tests of what separate programs do to one data folder.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::testing {

// What one child runs once every child is ready; true when it succeeded.
using ChildWork = std::function<bool()>;

// Forks `count` children one after another; child `index` first runs `prepare(index)` (opening its database,
// say) alone, and once all are prepared they run their work at the same moment. Returns how many exited with
// success. A child not ready or not finished within `limit` is killed and counts as failed, so a stuck child fails
// its test instead of hanging it. Call from a test with no other threads running.
inline int run_in_processes(int count, std::function<ChildWork(int index)> const& prepare,
                            std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    int ready[2];
    int start[2];
    if (::pipe(ready) != 0 || ::pipe(start) != 0)
        return 0;
    auto const deadline = std::chrono::steady_clock::now() + limit;
    auto const left_ms = [&] {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<long long>(left.count(), 0));
    };
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        auto const child = ::fork();
        if (child < 0)
            break;
        if (child == 0) {
            ::close(start[1]);
            auto const work = prepare(index);
            char const byte = 'r';
            (void)!::write(ready[1], &byte, 1);
            char go = 0;
            (void)!::read(start[0], &go, 1); // Ends when the parent closes its end.
            ::_exit(work() ? 0 : 1);
        }
        children.push_back(child);
        pollfd answer { ready[0], POLLIN, 0 };
        char byte = 0;
        if (::poll(&answer, 1, left_ms()) != 1 || ::read(ready[0], &byte, 1) != 1)
            break;
    }
    ::close(start[1]);
    int succeeded = 0;
    for (auto const child : children) {
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && left_ms() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            continue;
        }
        if (done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ++succeeded;
    }
    for (int fd : { ready[0], ready[1], start[0] })
        ::close(fd);
    return succeeded;
}

} // namespace orvane::testing
