/*
 * Turns the descriptor tables under a proc folder into marks of open files and hands each one to a
 * visitor. A scan lists the process folders, sorts them by owner and runs one budget of processes,
 * descriptors and time over all the groups. Each descriptor's text is read up to a limit, parsed
 * into a mark and passed on; one that vanished or lacks a needed field is skipped. The lookup of
 * this process's own descriptor uses the same reader and parser, so its mark compares directly
 * with those a scan reports.
 */
#include "open_file_scan.hpp"

#include "folder_descriptors.hpp"

#include <orvane/core/unique_fd.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// An fdinfo text is a few lines; a descriptor with a long tail (an epoll's, an inotify's) only needs its head.
constexpr std::size_t fdinfo_limit = 4096;
constexpr std::size_t stat_limit = 4096; // A stat line is some 300 bytes, its command name at most 64.
constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The number after `key:` in an fdinfo text, in `base`.
template <typename Number>
std::optional<Number> fdinfo_number(std::string_view text, std::string_view key, int base)
{
    for (std::size_t at = 0; at < text.size();) {
        auto const end = std::min(text.find('\n', at), text.size());
        auto line = text.substr(at, end - at);
        // After a last line without a newline this lands one past the end, and the loop's test
        // then stops before substr could throw.
        at = end + 1;
        // The colon must follow the key at once: "ino" passes over an "inotify wd:..." line, whose
        // fourth character is a "t".
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        line.remove_prefix(key.size() + 1);
        // On a blank value find_first_not_of gives npos; the min then empties the line, and
        // from_chars reports a failure.
        line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
        Number number = 0;
        auto const [last, failed] = std::from_chars(line.data(), line.data() + line.size(), number, base);
        if (failed != std::errc() || last != line.data() + line.size())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

// The text of the small kernel file `name` in the folder `folder`, at most `limit` bytes; nothing when it is gone.
std::optional<std::string> read_small(int folder, char const* name, std::size_t limit)
{
    UniqueFd const file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    std::string text(limit, '\0');
    std::size_t filled = 0;
    // One read may give less than the whole text, so reading goes on to the end or the limit; a
    // longer text is cut there, not refused.
    while (filled < limit) {
        auto const count = ::read(file.get(), text.data() + filled, limit - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    text.resize(filled);
    return text;
}

class Scan {
public:
    // Keeps references to both arguments, so they must outlive the scan. The time allowed starts
    // running here.
    Scan(HolderSearchBounds const& bounds, OpenFileVisitor const& visit)
        : m_bounds(bounds), m_visit(visit), m_deadline(std::chrono::steady_clock::now() + bounds.time)
    {
    }

    // Whether one more descriptor may be read.
    [[nodiscard]] bool within_bounds() const
    {
        return m_descriptors_read < m_bounds.descriptors && std::chrono::steady_clock::now() < m_deadline;
    }

    // Reads the open files of process `pid`, unless it was read already.
    void read_process(int proc, std::uint32_t pid)
    {
        // The insert comes last, so a process is marked as read only when the bounds admit it. One
        // named in the first group and met again in a later group costs nothing more.
        if (m_processes_read >= m_bounds.processes || !within_bounds() || !m_read.insert(pid).second)
            return;
        ++m_processes_read;
        auto const name = std::to_string(pid);
        // The start time and the descriptors are both opened through this one folder, so they
        // can't come from two processes if the id is reused in between.
        UniqueFd const process(::openat(proc, name.c_str(), folder_flags));
        if (!process.valid())
            return; // It ended.
        auto const stat = read_small(process.get(), "stat", stat_limit);
        auto const started = stat ? stat_start_ticks(*stat) : std::nullopt;
        UniqueFd const fdinfo(::openat(process.get(), "fdinfo", folder_flags));
        if (!started || !fdinfo.valid())
            return; // Another user's, or it ended.
        auto const descriptors = list_names(fdinfo.get(), "fdinfo");
        if (!descriptors)
            return;
        ScannedProcess const scanned { pid, *started };
        for (auto const& descriptor : *descriptors) {
            if (!within_bounds())
                return;
            // Counted before the read, so a descriptor closed since the listing uses up the bound
            // too.
            ++m_descriptors_read;
            auto const text = read_small(fdinfo.get(), descriptor.c_str(), fdinfo_limit);
            auto const mark = text ? parse_fdinfo(*text) : std::nullopt;
            if (mark && m_visit(scanned, *mark) == ScanNext::NextProcess)
                return;
        }
    }

private:
    HolderSearchBounds const& m_bounds;
    OpenFileVisitor const& m_visit;
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_processes_read = 0;
    std::size_t m_descriptors_read = 0;
    std::set<std::uint32_t> m_read;
};

} // namespace

std::optional<std::uint32_t> process_id_of(std::string_view name)
{
    std::uint32_t pid = 0;
    // The whole name must be a number that fits: "self", "12a" and "4294967296" all give nothing.
    auto const [end, failed] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (failed != std::errc() || end != name.data() + name.size() || pid == 0)
        return std::nullopt;
    return pid;
}

bool OpenFileMark::open_for_writing() const
{
    // The access mode is a value within a mask, not one bit per right, and O_RDONLY is 0, so it is
    // masked out and compared.
    auto const access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

std::optional<OpenFileMark> parse_fdinfo(std::string_view text)
{
    auto const mount = fdinfo_number<std::uint64_t>(text, "mnt_id", 10);
    auto const inode = fdinfo_number<std::uint64_t>(text, "ino", 10);
    // The kernel prints the flags in octal: "0100002" read in base 8 masks to 2, which is O_RDWR.
    auto const flags = fdinfo_number<unsigned int>(text, "flags", 8);
    if (!mount || !inode)
        return std::nullopt;
    // Without readable flags the mark still stands, but counts as not open for writing.
    return OpenFileMark { *mount, *inode, flags.value_or(0) };
}

std::optional<OpenFileMark> own_open_file(int fd, fs::path const& proc_dir)
{
    auto const folder = proc_dir / std::to_string(::getpid()) / "fdinfo";
    UniqueFd const fdinfo(::open(folder.c_str(), folder_flags));
    if (!fdinfo.valid())
        return std::nullopt;
    auto const text = read_small(fdinfo.get(), std::to_string(fd).c_str(), fdinfo_limit);
    return text ? parse_fdinfo(*text) : std::nullopt;
}

// Success means only that the proc folder was listed: a scan that its bounds cut short returns the
// same.
Status scan_open_files(ScanScope const& scope, HolderSearchBounds const& bounds, OpenFileVisitor const& visit,
                       fs::path const& proc_dir)
{
    UniqueFd const proc(::open(proc_dir.c_str(), folder_flags));
    if (!proc.valid())
        return fail(CoreError::io(proc_dir, std::error_code(errno, std::generic_category())));
    auto const names = ORVANE_TRY(list_names(proc.get(), proc_dir.native()));
    auto const own_pid = static_cast<std::uint32_t>(::getpid());
    auto const own_user = ::geteuid();
    // The folders of /proc are the kernel's own: a stat of one tells its process's user and reaches none of its files.
    std::vector<std::uint32_t> own;
    std::vector<std::uint32_t> others;
    std::vector<std::uint32_t> const& first = scope.first;
    for (auto const& name : names) {
        auto const pid = process_id_of(name);
        struct stat owner { };
        if (!pid || (*pid == own_pid && scope.this_process == ThisProcess::LeftOut)
            || ::fstatat(proc.get(), name.c_str(), &owner, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        (owner.st_uid == own_user ? own : others).push_back(*pid);
    }
    Scan scan(bounds, visit);
    // The first group comes from the caller and was not filtered above, so this process is tested
    // for again here. The as_const gives the three pointers one type, which the braced list needs.
    for (auto const* group : { &first, &std::as_const(own), &std::as_const(others) })
        for (auto const pid : *group)
            if (pid != own_pid || scope.this_process == ThisProcess::Included)
                scan.read_process(proc.get(), pid);
    return {};
}

} // namespace orvane::core
