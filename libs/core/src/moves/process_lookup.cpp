#include <orvane/core/process_lookup.hpp>

#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>

#include <fmt/format.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The kernel marks the link of a program whose file was replaced (a launcher update) with this suffix.
constexpr std::string_view deleted_suffix = " (deleted)";
constexpr std::size_t comm_length = 15;
// The start time is field 22 of the stat line; field 3 is the first after the command name.
constexpr std::size_t start_field_after_name = 22 - 3;

} // namespace

bool process_is_running(std::uint32_t pid, std::string_view executable_name, fs::path const& proc_dir)
{
    auto const process_dir = proc_dir / std::to_string(pid);
    std::error_code error;
    auto target = fs::read_symlink(process_dir / "exe", error).string();
    if (!error) {
        if (target.ends_with(deleted_suffix))
            target.resize(target.size() - deleted_suffix.size());
        return fs::path(target).filename() == executable_name;
    }
    auto comm = read_file_bytes(process_dir / "comm", system_file_limit);
    if (!comm)
        return false;
    if (comm->ends_with('\n'))
        comm->pop_back();
    return !comm->empty() && *comm == executable_name.substr(0, comm_length);
}

std::optional<std::uint64_t> stat_start_ticks(std::string_view stat_text)
{
    auto const name_end = stat_text.rfind(')');
    if (name_end == std::string_view::npos)
        return std::nullopt;
    auto rest = stat_text.substr(name_end + 1);
    for (std::size_t field = 0;; ++field) {
        auto const start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        auto const end = std::min(rest.find(' '), rest.size());
        if (field == start_field_after_name) {
            std::uint64_t ticks = 0;
            auto const [last, failed] = std::from_chars(rest.data(), rest.data() + end, ticks);
            if (failed != std::errc() || last != rest.data() + end)
                return std::nullopt;
            return ticks;
        }
        rest.remove_prefix(end);
    }
}

std::optional<std::chrono::milliseconds> own_process_age()
{
    auto const stat = read_file_bytes("/proc/self/stat", system_file_limit);
    auto const ticks = stat ? stat_start_ticks(*stat) : std::nullopt;
    long const ticks_per_second = ::sysconf(_SC_CLK_TCK);
    timespec since_boot {};
    if (!ticks || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0)
        return std::nullopt;
    // The kernel counts a process's start on the boot-time clock.
    auto const now = std::chrono::seconds(since_boot.tv_sec) + std::chrono::nanoseconds(since_boot.tv_nsec);
    auto const started = std::chrono::milliseconds(*ticks * 1000 / static_cast<std::uint64_t>(ticks_per_second));
    auto const age = std::chrono::duration_cast<std::chrono::milliseconds>(now) - started;
    return std::max(age, std::chrono::milliseconds::zero());
}

namespace {

std::optional<std::uint32_t> process_id_of(std::string_view name)
{
    std::uint32_t pid = 0;
    auto const [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (failed != std::errc() || end != name.data() + name.size() || pid == 0)
        return std::nullopt;
    return pid;
}

std::optional<std::uint64_t> start_ticks_of(fs::path const& process_dir)
{
    auto const stat = read_file_bytes(process_dir / "stat", system_file_limit);
    return stat ? stat_start_ticks(*stat) : std::nullopt;
}

bool holds_open(fs::path const& process_dir, FileIdentity file)
{
    std::error_code error;
    for (fs::directory_iterator entry(process_dir / "fd", error), end; !error && entry != end;
         entry.increment(error)) {
        // stat follows the descriptor's link to the open file itself, whatever names it now.
        struct stat status {};
        if (::stat(entry->path().c_str(), &status) == 0 && file_identity(status) == file)
            return true;
    }
    return false;
}

std::string command_name(fs::path const& process_dir)
{
    auto name = read_file_bytes(process_dir / "comm", system_file_limit).value_or("");
    if (name.ends_with('\n'))
        name.pop_back();
    return name;
}

} // namespace

Result<std::vector<ProcessIdentity>> processes_holding(FileIdentity file, fs::path const& proc_dir)
{
    auto const own_pid = static_cast<std::uint32_t>(::getpid());
    auto const own_user = ::geteuid();
    std::vector<ProcessIdentity> holders;
    std::error_code error;
    fs::directory_iterator processes(proc_dir, error);
    if (error)
        return fail(CoreError::io(proc_dir, error));
    for (fs::directory_iterator end; !error && processes != end; processes.increment(error)) {
        auto const pid = process_id_of(processes->path().filename().string());
        struct stat owner {};
        if (!pid || *pid == own_pid || ::stat(processes->path().c_str(), &owner) != 0 || owner.st_uid != own_user)
            continue;
        auto const started = start_ticks_of(processes->path());
        if (!started || !holds_open(processes->path(), file))
            continue;
        auto name = command_name(processes->path());
        // The id may have passed to a new process while its descriptors were read.
        if (start_ticks_of(processes->path()) != started)
            continue;
        holders.push_back({ *pid, *started, std::move(name) });
    }
    if (error)
        return fail(CoreError::io(proc_dir, error));
    std::sort(holders.begin(), holders.end(), [](auto const& one, auto const& other) { return one.pid < other.pid; });
    return holders;
}

Result<Signalled> signal_process(ProcessIdentity const& process, int signal)
{
    auto const failed = [&] {
        return fail(CoreError::process(
            fmt::format("could not signal process {}: {}", process.pid, std::generic_category().message(errno))));
    };
    // A descriptor of the process pins it: its id cannot pass to another one while the descriptor is open.
    UniqueFd pinned(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(process.pid), 0U)));
    if (!pinned.valid()) {
        if (errno == ESRCH)
            return Signalled::No;
        return failed();
    }
    if (start_ticks_of(fs::path("/proc") / std::to_string(process.pid)) != process.start_ticks)
        return Signalled::No;
    if (::syscall(SYS_pidfd_send_signal, pinned.get(), signal, nullptr, 0U) != 0) {
        if (errno == ESRCH)
            return Signalled::No;
        return failed();
    }
    return Signalled::Yes;
}

Result<fs::path> current_executable_path()
{
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return fail(CoreError::other(error.message()));
    return path;
}

} // namespace orvane::core
