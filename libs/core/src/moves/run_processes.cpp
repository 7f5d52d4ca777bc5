#include <orvane/core/run_processes.hpp>

#include "open_file_scan.hpp"

#include <orvane/core/process_lookup.hpp>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// proc(5)'s number of the stat line's process group.
constexpr std::size_t group_field = 5;

// Whether process `pid`, as its stat shows it now, is the one started at `start_ticks` and is in group `group`.
bool in_group(std::uint32_t pid, std::uint64_t start_ticks, std::uint32_t group)
{
    auto const stat = process_stat_text(pid);
    return stat && stat_start_ticks(*stat) == start_ticks && stat_number(*stat, group_field) == std::uint64_t { group };
}

} // namespace

Result<RunProcesses> RunProcesses::pin(StartedProcess const& leader)
{
    RunProcesses run(leader);
    if (auto pinned = ORVANE_TRY(PinnedProcess::pin(leader)))
        run.m_pinned.push_back(std::move(*pinned));
    (void)run.pin_new_members();
    return run;
}

std::size_t RunProcesses::pin_new_members()
{
    // A process that does not lead a group shares its starter's: only it is the run's.
    if (!m_leader.leads_group)
        return 0;
    std::size_t added = 0;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        auto const pid = process_id_of(entry->path().filename().string());
        if (!pid)
            continue;
        auto const stat = process_stat_text(*pid);
        auto const started = stat ? stat_start_ticks(*stat) : std::nullopt;
        // The group's id stays its leader's while any member lives, so no later group takes it meanwhile; a member
        // began after its leader.
        if (!started || *started < m_leader.start_ticks || stat_number(*stat, group_field) != std::uint64_t { m_leader.pid })
            continue;
        bool const known = std::ranges::any_of(m_pinned, [&](PinnedProcess const& pinned) {
            return pinned.process().pid == *pid && pinned.process().start_ticks == *started;
        });
        if (known)
            continue;
        // Checked as the leader is: pinning refuses another user's process, a launcher, another boot's.
        auto const member = StartedProcess {
            .pid = *pid,
            .start_ticks = *started,
            .boot_id = m_leader.boot_id,
            .pid_namespace_device = m_leader.pid_namespace_device,
            .pid_namespace_inode = m_leader.pid_namespace_inode,
            .uid = static_cast<std::uint32_t>(::geteuid()),
            .leads_group = false,
        };
        auto pinned = PinnedProcess::pin(member);
        // Pinned, it cannot pass to another process: still in the group now, it is the run's.
        if (!pinned || !*pinned || !in_group(*pid, *started, m_leader.pid))
            continue;
        m_pinned.push_back(std::move(**pinned));
        ++added;
    }
    return added;
}

Status RunProcesses::signal(int signal)
{
    (void)pin_new_members();
    Status outcome;
    for (auto const& process : m_pinned) {
        auto const sent = process.signal(signal);
        if (!sent && outcome)
            outcome = fail(sent.error());
    }
    return outcome;
}

Result<bool> RunProcesses::ended_within(std::chrono::milliseconds wait)
{
    auto const deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        PinnedProcess const* running = nullptr;
        for (auto const& process : m_pinned) {
            if (!ORVANE_TRY(process.ended_within(std::chrono::milliseconds::zero()))) {
                running = &process;
                break;
            }
        }
        if (!running) {
            // What they started stays in the group: looked for once all that was found has ended, so a long run costs
            // no walk of /proc while it lasts.
            if (pin_new_members() == 0)
                return true;
            continue;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        (void)ORVANE_TRY(running->ended_within(left));
    }
}

} // namespace orvane::core
