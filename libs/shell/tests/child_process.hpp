// Starts the shell's test program (or a helper tool) as a child and reads what it prints, line by line.
#pragma once

#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace orvane::testing {

class ChildProcess {
public:
    // argv[0] is the program's path. Standard output comes back through lines(); standard error is inherited.
    [[nodiscard]] static ChildProcess start(std::vector<std::string> argv);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ~ChildProcess(); // Kills a child still running.

    [[nodiscard]] pid_t pid() const { return m_pid; }

    // The next line, or nullopt at end of output or when nothing came within `timeout`.
    [[nodiscard]] std::optional<std::string> next_line(std::chrono::milliseconds timeout = std::chrono::seconds(120));
    // Reads lines until one starts with `prefix`; nullopt if the output ends first. Lines passed over are kept.
    [[nodiscard]] std::optional<std::string> line_starting(std::string const& prefix);
    [[nodiscard]] std::vector<std::string> const& seen() const { return m_seen; }
    // The exit status, or 128 + the signal that ended it; nullopt while the child still runs after `limit`.
    [[nodiscard]] std::optional<int> wait_for(std::chrono::milliseconds limit);
    // As wait_for, but a child still running after `limit` is killed (and said so on standard error), so a stuck
    // child fails its test instead of hanging it.
    [[nodiscard]] int wait(std::chrono::milliseconds limit = std::chrono::seconds(120));

private:
    ChildProcess(pid_t pid, core::UniqueFd output, std::string program)
        : m_pid(pid), m_output(std::move(output)), m_program(std::move(program))
    {
    }

    int reap();

    pid_t m_pid = -1;
    core::UniqueFd m_output;
    std::string m_program;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};

// Creates `home` and returns HOME and the XDG base folders, all under it, as NAME=value arguments for env(1): what a
// child writes for its user (a sealing key, caches) stays in the test's folder instead of the real home.
[[nodiscard]] std::vector<std::string> home_environment(std::filesystem::path const& home);

// Runs a tool to its end and returns what it printed; a tool still running after `limit` is killed (xdotool's
// --sync waits for ever when the window never shows).
[[nodiscard]] std::string run_tool(std::vector<std::string> argv,
                                   std::chrono::milliseconds limit = std::chrono::seconds(120));

} // namespace orvane::testing
