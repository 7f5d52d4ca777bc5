// Child processes: started from an argument list (never a shell string) with posix_spawn (fork and exec for one
// that must end with us), each leading a process group of its own, with a pipe, /dev/null or our own stream for each standard stream. No descriptor
// of ours reaches a child but those its spec names.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::core {

enum class StdioMode : std::uint8_t { Inherit, Null, Pipe };

enum class BaseEnvironment : std::uint8_t { Inherit, Empty };

// What becomes of the child when the thread that started it ends, the whole launcher with it (a crash and SIGKILL
// included). Kill: SIGKILL to the child itself, not to what it started; so the starting thread must outlive the
// child's run (wait for it there). KeepRunning: the child outlives us, as a game does.
enum class OnParentExit : std::uint8_t { KeepRunning, Kill };

struct ProcessSpec {
    // Searched in our own PATH when it has no slash. A relative path with a slash is taken from the working
    // directory, as exec does after the change of directory: prefer absolute paths.
    std::filesystem::path program;
    std::vector<std::string> args; // After the program name.
    std::filesystem::path working_directory; // Empty: ours.
    BaseEnvironment base_environment = BaseEnvironment::Inherit;
    std::vector<std::string> removed_environment;
    std::vector<std::pair<std::string, std::string>> added_environment; // Applied after removals; replaces.
    StdioMode stdin_mode = StdioMode::Null;
    StdioMode stdout_mode = StdioMode::Inherit;
    StdioMode stderr_mode = StdioMode::Inherit;
    OnParentExit on_parent_exit = OnParentExit::KeepRunning;
    // Open files of ours the child gets as its descriptors 3, 4, ... in this order, sharing them with us: a lock held
    // through one lasts while either process keeps it open.
    std::vector<int> inherited_descriptors;
};

struct ExitStatus {
    std::optional<int> code; // Set when the child exited.
    std::optional<int> signal; // Set when a signal ended it; it then has no code.

    [[nodiscard]] bool success() const { return code == 0; }
};

// Owns a started child's id and our ends of its pipes. Dropping it closes the pipes but neither kills nor
// waits: whoever starts a child waits for it. pid, kill, terminate, try_wait, wait and wait_for may be called
// from several threads at once; the stream calls from one thread at a time. A moved-from handle may only be
// destroyed or assigned to.
class ChildProcess {
public:
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ~ChildProcess();

    [[nodiscard]] int pid() const;

    // Blocks until every byte is taken or `limit` has passed; a write of at most PIPE_BUF bytes (4096) is taken
    // whole or not at all. Process error when stdin is not a pipe, was closed, the child closed its end (our end
    // is then closed too), or "the child did not read its input within {limit} ms".
    [[nodiscard]] Status write_stdin(std::string_view bytes, std::chrono::milliseconds limit);
    // Whether the child's input can still take bytes: false when it is not a pipe, was closed by us, or the child
    // has closed its end (which closes ours). Does not block.
    [[nodiscard]] bool stdin_open();
    // Our end of the child's output pipe, for a reader thread to own; empty when not a pipe or taken already.
    [[nodiscard]] UniqueFd take_stdout();
    [[nodiscard]] UniqueFd take_stderr();

    // SIGKILL to the child's process group and the child. Nothing once it has been waited for: its id may belong
    // to another process by then. Process error when the signal cannot be sent.
    [[nodiscard]] Status kill();

    // The exit status if the child has ended, without blocking.
    [[nodiscard]] Result<std::optional<ExitStatus>> try_wait();
    // Blocks until the child ends.
    [[nodiscard]] Result<ExitStatus> wait();
    // Blocks until the child ends or `timeout` passes (then empty), so a hung child can be killed.
    [[nodiscard]] Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);
    // Whether the child ends within `timeout`, leaving it unreaped: until wait or try_wait reap it, its id and its
    // process group's id cannot be reused, so kill() still reaches what it left running in its group.
    [[nodiscard]] Result<bool> wait_for_exit(std::chrono::milliseconds timeout);

private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    friend Result<ChildProcess> spawn_process(ProcessSpec const& spec);

    [[nodiscard]] Status signal_child(int signal);
    [[nodiscard]] Result<bool> has_ended();

    std::unique_ptr<State> m_state;
};

// Starts the child; returns once it runs (or could not start). Any thread. InvalidInput for a NUL byte or a
// bad environment name; Process for a missing working directory ("working directory does not exist: ..."),
// a missing program ("program not found: ...") or any other failure to start.
[[nodiscard]] Result<ChildProcess> spawn_process(ProcessSpec const& spec);

// Ignores SIGPIPE for the whole process, once, so writing to a closed pipe fails with EPIPE instead of ending
// the launcher. Programs call it at start; spawn_process calls it too. Children get the default action back.
void ignore_sigpipe();

} // namespace orvane::core
