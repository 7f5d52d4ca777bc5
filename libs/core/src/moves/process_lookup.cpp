#include <orvane/core/process_lookup.hpp>

#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
// Field 3 of a stat line is the first after the command name; field 22 is the start time.
constexpr std::size_t first_field_after_name = 3;
constexpr std::size_t start_time_field = 22;

std::string command_name(fs::path const& process_dir)
{
    auto name = read_file_bytes(process_dir / "comm", system_file_limit).value_or("");
    if (name.ends_with('\n'))
        name.pop_back();
    return name;
}

} // namespace

bool process_is_running(std::uint32_t pid, std::string_view executable_name, fs::path const& proc_dir)
{
    auto const process_dir = proc_dir / std::to_string(pid);
    if (auto const name = executable_name_of(process_dir); !name.empty())
        return name == executable_name;
    auto const comm = command_name(process_dir);
    return !comm.empty() && comm == executable_name.substr(0, comm_length);
}

std::string executable_name_of(fs::path const& process_dir)
{
    std::error_code error;
    auto target = fs::read_symlink(process_dir / "exe", error).string();
    if (error)
        return {};
    if (target.ends_with(deleted_suffix))
        target.resize(target.size() - deleted_suffix.size());
    return fs::path(target).filename().string();
}

std::optional<std::uint64_t> stat_number(std::string_view stat_text, std::size_t field)
{
    auto const name_end = stat_text.rfind(')');
    if (name_end == std::string_view::npos || field < first_field_after_name)
        return std::nullopt;
    auto rest = stat_text.substr(name_end + 1);
    for (std::size_t at = first_field_after_name;; ++at) {
        auto const start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        auto const end = std::min(rest.find(' '), rest.size());
        if (at == field) {
            std::uint64_t number = 0;
            auto const [last, failed] = std::from_chars(rest.data(), rest.data() + end, number);
            if (failed != std::errc() || last != rest.data() + end)
                return std::nullopt;
            return number;
        }
        rest.remove_prefix(end);
    }
}

std::optional<std::uint64_t> stat_start_ticks(std::string_view stat_text)
{
    return stat_number(stat_text, start_time_field);
}

std::optional<std::string> process_stat_text(std::uint32_t pid)
{
    auto text = read_file_bytes(fs::path("/proc") / std::to_string(pid) / "stat", system_file_limit);
    return text ? std::optional(std::move(*text)) : std::nullopt;
}

std::string process_command_name(std::uint32_t pid)
{
    return command_name(fs::path("/proc") / std::to_string(pid));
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

// The mount and the inode an open file of a process is on, as /proc/<pid>/fdinfo/<n> shows them: read from the
// process's table of descriptors, never from the file's own file system. Field ino came with Linux 5.14.
struct OpenFileMark {
    std::uint64_t mount = 0;
    std::uint64_t inode = 0;
    friend bool operator==(OpenFileMark const&, OpenFileMark const&) = default;
};

std::optional<std::uint64_t> fdinfo_number(std::string_view text, std::string_view key)
{
    for (std::size_t at = 0; at < text.size();) {
        auto const end = std::min(text.find('\n', at), text.size());
        auto line = text.substr(at, end - at);
        at = end + 1;
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        std::uint64_t number = 0;
        auto const [last, failed] = std::from_chars(line.data(), line.data() + line.size(), number);
        if (failed != std::errc() || last != line.data() + line.size())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

// An fdinfo text is a few lines; a descriptor with a long tail (an epoll's, an inotify's) only needs its head.
constexpr std::size_t fdinfo_limit = 4096;

std::optional<OpenFileMark> open_file_mark(fs::path const& fdinfo)
{
    auto const text = read_file_bytes(fdinfo, fdinfo_limit);
    if (!text)
        return std::nullopt;
    auto const mount = fdinfo_number(*text, "mnt_id");
    auto const inode = fdinfo_number(*text, "ino");
    if (!mount || !inode)
        return std::nullopt;
    return OpenFileMark { *mount, *inode };
}

} // namespace

Result<std::vector<ProcessIdentity>> processes_holding(int fd, HolderSearchBounds const& bounds,
                                                       fs::path const& proc_dir)
{
    auto const own_pid = static_cast<std::uint32_t>(::getpid());
    auto const held = open_file_mark(proc_dir / std::to_string(own_pid) / "fdinfo" / std::to_string(fd));
    if (!held)
        return fail(CoreError::io(proc_dir / std::to_string(own_pid) / "fdinfo",
                                  std::make_error_code(std::errc::no_such_file_or_directory)));
    auto const own_user = ::geteuid();
    auto const deadline = std::chrono::steady_clock::now() + bounds.time;
    std::size_t processes_read = 0;
    std::size_t descriptors_read = 0;
    auto const within_bounds = [&] {
        return processes_read < bounds.processes && descriptors_read < bounds.descriptors
            && std::chrono::steady_clock::now() < deadline;
    };
    std::vector<ProcessIdentity> holders;
    std::error_code error;
    fs::directory_iterator processes(proc_dir, error);
    if (error)
        return fail(CoreError::io(proc_dir, error));
    for (fs::directory_iterator end; !error && processes != end && within_bounds(); processes.increment(error)) {
        auto const pid = process_id_of(processes->path().filename().string());
        // The folders of /proc are the kernel's own: a stat of one never reaches a process's files.
        struct stat owner {};
        if (!pid || *pid == own_pid || ::stat(processes->path().c_str(), &owner) != 0 || owner.st_uid != own_user)
            continue;
        ++processes_read;
        auto const started = start_ticks_of(processes->path());
        if (!started)
            continue;
        bool holds = false;
        std::error_code listing;
        for (fs::directory_iterator entry(processes->path() / "fdinfo", listing), last;
             !listing && entry != last && !holds && within_bounds(); entry.increment(listing)) {
            ++descriptors_read;
            holds = open_file_mark(entry->path()) == held;
        }
        if (!holds)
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

Result<fs::path> current_executable_path()
{
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return fail(CoreError::other(error.message()));
    return path;
}

} // namespace orvane::core
