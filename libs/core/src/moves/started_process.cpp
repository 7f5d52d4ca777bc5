/*
 * Tells one process from a later one with the same id by its start ticks, boot and pid namespace,
 * and acts on it only through a pidfd. A description is gathered from /proc and can be stored;
 * pinning turns it back into a handle, once the process is found alive, owned by this user and no
 * launcher. Signalling and waiting then use the pidfd, which goes on meaning that one process even
 * if its number is reused. Ids in a description are those /proc shows, so they are translated
 * before a system call takes them.
 */
#include <orvane/core/started_process.hpp>

#include "proc_pid_namespace.hpp"
#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/process_lookup.hpp>

#include <fmt/format.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// proc(5)'s number of the stat line's process group.
constexpr std::size_t group_field = 5;

#ifndef PIDFD_SIGNAL_PROCESS_GROUP
// For headers that do not have it yet; whether the running kernel knows it shows only in its
// answer to signal().
constexpr unsigned PIDFD_SIGNAL_PROCESS_GROUP = 1U << 2; // Linux 6.9.
#endif

// Reads errno as it stands, so it must be called before anything else can change it.
std::string why()
{
    return std::generic_category().message(errno);
}

// Empty when it cannot be read: describe_seen_process refuses that, and presence_of matches no
// process with it.
std::string boot_id()
{
    auto id = read_file_bytes("/proc/sys/kernel/random/boot_id", system_file_limit).value_or("");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

bool is_launcher(std::uint32_t pid)
{
    // /proc/<pid>/exe is read from the kernel's own record of the program: no file system of the process is asked.
    auto const name = executable_name_of(fs::path("/proc") / std::to_string(pid));
    if (name.empty())
        return false;
    static std::array<std::string_view, 2> const launchers { "orvane-launcher", "orvane-cmd" };
    for (auto const launcher : launchers)
        if (name == launcher)
            return true;
    // The program running this code counts as a launcher too, whatever its file is called.
    return name == executable_name_of("/proc/self");
}

// The user process `pid` runs as, as its /proc folder shows it; none once it has ended.
std::optional<std::uint32_t> owner_of(std::uint32_t pid)
{
    struct stat status {};
    if (::stat((fs::path("/proc") / std::to_string(pid)).c_str(), &status) != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(status.st_uid);
}

// An inode number is unique only within its device, so both must match.
bool same_namespace(StartedProcess const& process, struct stat const& own)
{
    return process.pid_namespace_device == static_cast<std::uint64_t>(own.st_dev)
        && process.pid_namespace_inode == static_cast<std::uint64_t>(own.st_ino);
}

// Process `pid` as /proc names it.
Result<StartedProcess> describe_seen_process(std::uint32_t pid)
{
    auto const unreadable
        = [&] { return fail(CoreError::process(fmt::format("could not read process {}: {}", pid, why()))); };
    auto const stat = process_stat_text(pid);
    if (!stat)
        return unreadable();
    auto const started = stat_start_ticks(*stat);
    auto const group = stat_number(*stat, group_field);
    auto const pid_namespace = proc_pid_namespace();
    auto boot = boot_id();
    auto const owner = owner_of(pid);
    // One missing part fails the whole: an identity with a gap could not be compared later.
    if (!started || !group || !pid_namespace || boot.empty() || !owner)
        return unreadable();
    // A process leads its group when the two ids are equal: process 4200 in group 4200 does, in
    // group 4100 it does not.
    return StartedProcess {
        .pid = pid,
        .start_ticks = *started,
        .boot_id = std::move(boot),
        .pid_namespace_device = static_cast<std::uint64_t>(pid_namespace->st_dev),
        .pid_namespace_inode = static_cast<std::uint64_t>(pid_namespace->st_ino),
        .uid = *owner,
        .leads_group = *group == pid,
    };
}

} // namespace

// Takes an id of the caller's own namespace and turns it into the one /proc shows, which is what
// the description keeps.
Result<StartedProcess> describe_process(std::uint32_t pid)
{
    auto const seen = proc_pid_of(pid);
    if (!seen)
        return fail(CoreError::process(fmt::format("could not read process {}: {}", pid, why())));
    return describe_seen_process(*seen);
}

Result<StartedProcess> describe_own_process()
{
    return describe_seen_process(own_proc_pid());
}

// The order matters: ids and ticks start anew with each boot, and an id means something only
// within its namespace, so both are settled before the id is looked up. Another namespace gives
// OutOfSight, not Ended, as nothing can be told of the process from here.
ProcessPresence presence_of(StartedProcess const& process)
{
    if (process.boot_id.empty() || process.boot_id != boot_id())
        return ProcessPresence::Ended;
    auto const own = proc_pid_namespace();
    if (!own || !same_namespace(process, *own))
        return ProcessPresence::OutOfSight;
    auto const stat = process_stat_text(process.pid);
    // Same id, other start: recorded at tick 9000 and now showing 12000, the id belongs to a later
    // process.
    if (!stat || stat_start_ticks(*stat) != process.start_ticks)
        return ProcessPresence::Ended;
    // A zombie has ended: only its parent's wait is missing.
    auto const state_at = stat->rfind(')');
    // The command name may itself hold a parenthesis, so the last one counts: in "4200 (a) b) Z"
    // it is at 10 and the state at 12.
    if (state_at + 2 < stat->size() && (*stat)[state_at + 2] == 'Z')
        return ProcessPresence::Ended;
    return ProcessPresence::Alive;
}

// None means the process has ended, an error that it may not be pinned or that pinning failed.
Result<std::optional<PinnedProcess>> PinnedProcess::pin(StartedProcess const& process)
{
    auto const refused = [&](std::string_view reason) {
        return fail(CoreError::process(fmt::format("process {} {}", process.pid, reason)));
    };
    switch (presence_of(process)) {
    case ProcessPresence::Ended:
        return std::nullopt;
    case ProcessPresence::OutOfSight:
        return refused("runs in another process namespace");
    case ProcessPresence::Alive:
        break;
    }
    if (process.uid != static_cast<std::uint32_t>(::geteuid()))
        return refused("belongs to another user");
    // pidfd_open takes an id of the caller's namespace, not the one /proc shows.
    auto const own_pid = own_pid_of(process.pid);
    if (!own_pid)
        return refused("runs in another process namespace");
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(*own_pid), 0U)));
    if (!pidfd.valid()) {
        // It ended between the look and the pin.
        if (errno == ESRCH)
            return std::nullopt;
        return fail(CoreError::process(fmt::format("could not pin process {}: {}", process.pid, why())));
    }
    // Pinned now: checked again (the pidfd's process by its id in /proc's namespace too), the id can no longer pass
    // to another process.
    if (seen_pid(pidfd.get()) != process.pid || presence_of(process) != ProcessPresence::Alive)
        return std::nullopt;
    // The uid checked before came from the description; this one is what the process runs as now.
    auto const owner = owner_of(process.pid);
    if (!owner)
        return std::nullopt;
    if (*owner != ::geteuid())
        return refused("belongs to another user");
    if (is_launcher(process.pid))
        return refused("is a launcher");
    return PinnedProcess(process, std::move(pidfd), process_command_name(process.pid));
}

Result<Signalled> PinnedProcess::signal(int signal) const
{
    if (presence_of(m_process) != ProcessPresence::Alive)
        return Signalled::No;
    // Read anew, as a process can change its group after it was described: the whole group is
    // signalled only if it still leads it.
    auto const stat = process_stat_text(m_process.pid);
    bool const leads_group
        = m_process.leads_group && stat && stat_number(*stat, group_field) == std::uint64_t { m_process.pid };
    unsigned const flags = leads_group ? PIDFD_SIGNAL_PROCESS_GROUP : 0U;
    auto sent = ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), signal, nullptr, flags);
    if (sent != 0 && errno == EINVAL && leads_group) {
        // A kernel before 6.9 signals no group through a pidfd: the group by its id, which cannot pass to another
        // group while its leader is pinned and has not ended, then the process itself by its pidfd.
        auto const group = own_pid_of(m_process.pid);
        // A negative id addresses the group: 4200 is signalled as -4200. The answer is dropped,
        // since the pidfd call below decides the outcome.
        if (auto const ended = ended_within(std::chrono::milliseconds::zero()); group && ended && !*ended)
            (void)::kill(-static_cast<pid_t>(*group), signal);
        sent = ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), signal, nullptr, 0U);
    }
    if (sent != 0) {
        // It ended after the look above, which is no failure.
        if (errno == ESRCH)
            return Signalled::No;
        return fail(CoreError::process(fmt::format("could not signal process {}: {}", m_process.pid, why())));
    }
    return Signalled::Yes;
}

Result<bool> PinnedProcess::ended_within(std::chrono::milliseconds wait) const
{
    // Fixed before the loop, so that interruptions do not lengthen the wait: of 500 ms, a signal
    // after 200 leaves 300.
    auto const deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        pollfd watched { .fd = m_pidfd.get(), .events = POLLIN, .revents = 0 };
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A pidfd becomes readable when its process ends. Time overrun is raised to 0, which looks
        // once and returns; a negative timeout would make poll wait without limit.
        int const ready = ::poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return fail(CoreError::process(fmt::format("could not watch process {}: {}", m_process.pid, why())));
    }
}

} // namespace orvane::core
