/*
 * Answers questions about processes from their /proc folders: which program runs, how old this
 * process is, and who holds a given file open. Names come from the `exe` link or the `comm` file,
 * numbers from the stat line through one field parser. The search for holders first takes the
 * identity of the caller's own open file, then compares it with what the scan reports of other
 * processes. There a process is known by its id together with its start time, as ids are reused.
 */
#include <orvane/core/process_lookup.hpp>

#include "open_file_scan.hpp"
#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>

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
// The kernel cuts the name in `comm` to this many bytes.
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

// The `exe` link decides when it can be read; otherwise `comm` is compared with the start of the
// name. An `executable_name` of `orvane-backup-tool` then matches a comm of `orvane-backup-t`, and
// so would another name with the same first 15 bytes.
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
    // The command name may itself hold spaces and brackets, so fields are counted from the last
    // `)`. In `12 (a) b) S 1` what is left is ` S 1`: field 3 is `S` and field 4 is 1. Fields 1
    // and 2 lie before that point and cannot be asked for.
    auto const name_end = stat_text.rfind(')');
    if (name_end == std::string_view::npos || field < first_field_after_name)
        return std::nullopt;
    auto rest = stat_text.substr(name_end + 1);
    for (std::size_t at = first_field_after_name;; ++at) {
        auto const start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        // The last field may have no space after it: npos then becomes the length of what is left.
        auto const end = std::min(rest.find(' '), rest.size());
        if (at == field) {
            std::uint64_t number = 0;
            auto const [last, failed] = std::from_chars(rest.data(), rest.data() + end, number);
            // Only a field of digits throughout counts: `S` or `-1` gives nothing, as does a
            // number too large for 64 bits.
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
    // Multiplied first to keep the fraction of a second: 12345 ticks at 100 a second are 123450
    // ms, where dividing first would give 123000.
    auto const started = std::chrono::milliseconds(*ticks * 1000 / static_cast<std::uint64_t>(ticks_per_second));
    auto const age = std::chrono::duration_cast<std::chrono::milliseconds>(now) - started;
    return std::max(age, std::chrono::milliseconds::zero());
}

Result<std::vector<ProcessIdentity>> processes_holding(int fd, HolderSearchBounds const& bounds,
                                                       fs::path const& proc_dir, std::vector<std::uint32_t> first)
{
    auto const held = own_open_file(fd, proc_dir);
    if (!held)
        return fail(CoreError::io(proc_dir / std::to_string(::getpid()) / "fdinfo",
                                  std::make_error_code(std::errc::no_such_file_or_directory)));
    std::vector<ProcessIdentity> holders;
    ORVANE_TRY(scan_open_files(
        { std::move(first), ThisProcess::LeftOut }, bounds,
        [&](ScannedProcess const& process, OpenFileMark const& file) {
            if (!file.same_file(*held))
                return ScanNext::NextFile;
            auto const process_dir = proc_dir / std::to_string(process.pid);
            // The name is read before the start time is checked, so a match there vouches for the
            // name too.
            auto name = command_name(process_dir);
            // The id may have passed to a new process while its descriptors were read.
            auto const stat = read_file_bytes(process_dir / "stat", system_file_limit);
            if (stat && stat_start_ticks(*stat) == process.start_ticks)
                holders.push_back({ process.pid, process.start_ticks, std::move(name) });
            // One matching descriptor is enough; going on could list the process twice.
            return ScanNext::NextProcess;
        },
        proc_dir));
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
