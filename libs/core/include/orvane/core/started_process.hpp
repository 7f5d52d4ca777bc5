// A process known by what its starter recorded when it started it (its id with its start time, on this boot, seen
// from one pid namespace), never by who holds a file: told apart from a later process that got its id, found again
// by another process of the same user, and signalled only while a descriptor pins it.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::core {

struct StartedProcess {
    std::uint32_t pid = 0;
    std::uint64_t start_ticks = 0; // From /proc/<pid>/stat, clock ticks after boot.
    std::string boot_id;           // /proc/sys/kernel/random/boot_id: ticks count from this boot only.
    // The pid namespace its id was read in, the one /proc shows ids of (its ns/pid's device and inode, by stat): an id
    // means nothing in another one. A launcher in a namespace of its own that shares its parent's /proc records ids
    // of /proc's.
    std::uint64_t pid_namespace_device = 0;
    std::uint64_t pid_namespace_inode = 0;
    std::uint32_t uid = 0;
    bool leads_group = false; // It leads a process group of its own, which what it starts shares unless it leaves.
    friend bool operator==(StartedProcess const&, StartedProcess const&) = default;
};

// Process `pid` (its id in this process's own pid namespace: a child just started) as it is now, or this process,
// each by its id in /proc's namespace. Process "could not read process {pid}: {why}" when its record cannot be read
// (it has ended already). Any thread.
[[nodiscard]] Result<StartedProcess> describe_process(std::uint32_t pid);
[[nodiscard]] Result<StartedProcess> describe_own_process();

enum class ProcessPresence : std::uint8_t {
    Ended,      // Or its id names a later process, or it ran before this boot.
    Alive,
    OutOfSight, // Its id was read in another pid namespace: nothing here can tell.
};

// Reads /proc; never blocks on another process's files. Any thread.
[[nodiscard]] ProcessPresence presence_of(StartedProcess const& process);

// Whether the signal was sent.
enum class Signalled : bool { No, Yes };

// A started process held by a descriptor (pidfd), so its id cannot pass to another process while it is held.
class PinnedProcess {
public:
    // Nothing when it has ended (or its id names another process by now). Process errors that sent nothing: "process
    // {pid} runs in another process namespace", "process {pid} belongs to another user", "process {pid} is a
    // launcher" (this program, orvane-launcher or orvane-cmd: never what a run started), "could not pin process
    // {pid}: {why}". Any thread.
    [[nodiscard]] static Result<std::optional<PinnedProcess>> pin(StartedProcess const& process);

    // Sends `signal` to its process group while it leads it (what it started goes with it), else to it alone, once
    // its start time has been checked again. No when it has ended. Process "could not signal process {pid}: {why}".
    // Any thread.
    [[nodiscard]] Result<Signalled> signal(int signal) const;

    // Whether it ends within `wait` (zero: whether it has ended). Process error when it cannot be watched. Blocks
    // the calling thread up to `wait`; any thread.
    [[nodiscard]] Result<bool> ended_within(std::chrono::milliseconds wait) const;

    [[nodiscard]] StartedProcess const& process() const { return m_process; }
    // The kernel's short command name (/proc/<pid>/comm), as it was pinned.
    [[nodiscard]] std::string const& name() const { return m_name; }

private:
    PinnedProcess(StartedProcess process, UniqueFd pidfd, std::string name)
        : m_process(std::move(process)), m_pidfd(std::move(pidfd)), m_name(std::move(name))
    {
    }

    StartedProcess m_process;
    UniqueFd m_pidfd;
    std::string m_name;
};

} // namespace orvane::core
