// The child download program of the process tests (download_child.cpp), its stdout read line by line: waiting on
// its output is waiting on its work, never on a clock.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::net::testing {

// A 2 MB body with no repeating block, so a resume at the wrong offset or bytes of two writers mixed show up.
inline std::string client_jar_body()
{
    std::string body(2'000'000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 31 % 251);
    return body;
}

class DownloadChild {
public:
    explicit DownloadChild(std::vector<std::string> arguments)
    {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        m_output = ::fdopen(pipe_fds[0], "r");
    }
    DownloadChild(DownloadChild const&) = delete;
    DownloadChild& operator=(DownloadChild const&) = delete;
    ~DownloadChild()
    {
        if (m_pid > 0)
            kill_and_wait();
        if (m_output != nullptr)
            std::fclose(m_output);
    }

    // The next "progress N" count; nullopt when the child's output ends.
    std::optional<std::uint64_t> next_progress()
    {
        char line[128];
        unsigned long long done = 0;
        while (m_output != nullptr && std::fgets(line, sizeof line, m_output) != nullptr) {
            if (std::sscanf(line, "progress %llu", &done) == 1)
                return done;
        }
        return std::nullopt;
    }

    void kill_and_wait()
    {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Waits for the child to end on its own: its exit code, or -1 when it did not exit normally.
    int exit_code()
    {
        int status = 0;
        auto const ended = ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    [[nodiscard]] bool started() const { return m_pid > 0 && m_output != nullptr; }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

} // namespace orvane::net::testing
