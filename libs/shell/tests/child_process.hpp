// Starts the shell's test program (or a helper tool) as a child and reads what it prints, line by line.
#pragma once

#include <orvane/core/unique_fd.hpp>

#include <chrono>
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

    // The next line, or nullopt at end of output or when nothing came within `timeout`.
    [[nodiscard]] std::optional<std::string> next_line(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Reads lines until one starts with `prefix`; nullopt if the output ends first. Lines passed over are kept.
    [[nodiscard]] std::optional<std::string> line_starting(std::string const& prefix);
    [[nodiscard]] std::vector<std::string> const& seen() const { return m_seen; }
    // The exit status, or 128 + the signal that ended it.
    [[nodiscard]] int wait();

private:
    ChildProcess(pid_t pid, core::UniqueFd output) : m_pid(pid), m_output(std::move(output)) { }

    pid_t m_pid = -1;
    core::UniqueFd m_output;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};

// Runs a tool to its end and returns what it printed.
[[nodiscard]] std::string run_tool(std::vector<std::string> argv);

} // namespace orvane::testing
