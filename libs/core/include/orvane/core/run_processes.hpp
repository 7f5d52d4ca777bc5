// A run's processes: the one its starter recorded and every process still in the process group that one leads. A
// wrapper that runs the game or the server as its child (no exec) ends first or not at all, and what it started runs
// on in its group holding the run: a stop reaches every one of them, and a run is over only once all have ended.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/started_process.hpp>

#include <chrono>
#include <vector>

namespace orvane::core {

class RunProcesses {
public:
    // Pins `leader` while it lives and every process now in the group it led: each found by the group id in
    // /proc/<pid>/stat, started on this boot no earlier than the leader, pinned and checked as PinnedProcess::pin
    // checks the leader (start time, user, not a launcher), then seen in the group still. The leader's refusals as
    // PinnedProcess::pin's; a member that cannot be pinned is left out. Reads /proc only; any thread.
    [[nodiscard]] static Result<RunProcesses> pin(StartedProcess const& leader);

    // Whether none was found alive.
    [[nodiscard]] bool empty() const { return m_pinned.empty(); }

    // Sends `signal` to each pinned process that has not ended and to those that joined the group since. The first
    // failure once every one was tried. Reads /proc; one thread at a time.
    [[nodiscard]] Status signal(int signal);

    // Whether every process of the run has ended within `wait` (zero: whether they have), those that joined the group
    // meanwhile included (looked for once all found before have ended). Process error when one cannot be watched.
    // Blocks up to `wait`; one thread at a time.
    [[nodiscard]] Result<bool> ended_within(std::chrono::milliseconds wait);

private:
    explicit RunProcesses(StartedProcess leader) : m_leader(std::move(leader)) { }

    // Pins the members not pinned yet; how many were added.
    std::size_t pin_new_members();

    StartedProcess m_leader;
    std::vector<PinnedProcess> m_pinned;
};

} // namespace orvane::core
