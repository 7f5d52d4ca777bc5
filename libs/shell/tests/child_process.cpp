/*
 * Runs a program as a child with its standard output on a pipe, and hands the output over line by
 * line with time limits. start creates the pipe and the process, next_line moves bytes from the
 * pipe through m_buffer into lines, and reap collects the exit status. m_pid is positive only
 * while this object still has a child to collect, which decides whether the destructor kills.
 * Failures to set up the child abort the test program.
 */
#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvane::testing {

ChildProcess ChildProcess::start(std::vector<std::string> argv)
{
    int pipe_fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 makes on standard
    // output lacks the flag and survives.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // These pointers refer to the strings in argv, which must stay unchanged until the spawn
    // returns. The list ends with a null pointer, as exec requires.
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error number directly. It takes argv[0] as a path and does not
    // search PATH.
    int spawned = ::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
    // The parent must close its write end, or reading would never see the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0)
        std::abort();
    std::string command;
    for (auto const& argument : argv)
        command += (command.empty() ? "" : " ") + argument;
    return ChildProcess(pid, core::UniqueFd(pipe_fds[0]), std::move(command));
}

// The source's pid becomes -1, so its destructor leaves the child alone.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_output(std::move(other.m_output)),
      m_program(std::move(other.m_program)), m_buffer(std::move(other.m_buffer)), m_seen(std::move(other.m_seen))
{
}

ChildProcess::~ChildProcess()
{
    // After a move or a reap the pid is -1, so no signal can go to a process that has since taken
    // the same number.
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::optional<std::string> ChildProcess::next_line(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // One read can bring several lines, so the buffer is searched before the pipe is polled.
        // Lines already buffered are returned even with a timeout of zero.
        if (auto end = m_buffer.find('\n'); end != std::string::npos) {
            auto line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            m_seen.push_back(line);
            return line;
        }
        // Recomputed on each round, so interrupted polls and partial lines do not extend the
        // timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd entry { m_output.get(), POLLIN, 0 };
        int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[4096];
        auto got = ::read(m_output.get(), chunk, sizeof(chunk));
        // Zero means that the write end is closed and no more output will come.
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// The default timeout applies to each line anew, not to the whole search.
std::optional<std::string> ChildProcess::line_starting(std::string const& prefix)
{
    while (auto line = next_line())
        if (line->starts_with(prefix))
            return line;
    return std::nullopt;
}

std::optional<int> ChildProcess::wait_for(std::chrono::milliseconds limit)
{
    // A process descriptor turns readable when the child ends, so the wait is one poll with the limit.
    core::UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0)));
    if (!process.valid())
        std::abort();
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry { process.get(), POLLIN, 0 };
        // With no time left the poll only looks, so a child that has already ended is still
        // reported for a limit of zero.
        int ready = ::poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            std::abort();
        if (ready == 0)
            return std::nullopt;
        return reap();
    }
}

int ChildProcess::wait(std::chrono::milliseconds limit)
{
    if (auto status = wait_for(limit))
        return *status;
    std::fprintf(stderr, "%s still ran after %lld ms: killed\n", m_program.c_str(),
                 static_cast<long long>(limit.count()));
    ::kill(m_pid, SIGKILL);
    // A child ended by this SIGKILL gives 128 + 9 = 137.
    return reap();
}

// Waits until the child is collected, so callers first make sure it has ended or been killed. An
// exit with 3 returns 3, an end by SIGTERM returns 128 + 15 = 143.
int ChildProcess::reap()
{
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string run_tool(std::vector<std::string> argv, std::chrono::milliseconds limit)
{
    // Reading and waiting share one deadline: with a limit of 10 seconds, 4 spent on output leave
    // 6 for the exit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto left = [&] {
        auto now = std::chrono::steady_clock::now();
        return now < deadline ? std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                              : std::chrono::milliseconds(0);
    };
    auto child = ChildProcess::start(std::move(argv));
    std::string output;
    while (auto line = child.next_line(left()))
        output += *line + "\n";
    (void)child.wait(left());
    return output;
}

std::vector<std::string> home_environment(std::filesystem::path const& home)
{
    // Only the home folder itself is created; the XDG folders below it are just named.
    std::filesystem::create_directories(home);
    return { "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
             "XDG_CACHE_HOME=" + (home / ".cache").string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
             "XDG_STATE_HOME=" + (home / ".local/state").string() };
}

} // namespace orvane::testing
