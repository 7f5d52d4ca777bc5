// The watchdog of test_session.hpp: a child forked from the test program, which waits for the program's end and then
// ends what the program started and removes the folders it named. It runs in a child forked from a program with
// threads: it makes system calls only, into buffers of its own.
//
// What it ends depends on the session. When the program made a session of its own, all the program started, however
// deep and whoever its parent has become, stays in that session: every other live process of it is killed. When the
// program could not (it leads the session it was started in, beside processes it never started, or it leads its
// process group), the session is not the program's to end: only the processes the program announced (each as it
// starts, see TestSession::watched) are, with the rest of their process groups and whatever they started, still
// their children.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace orvane::launcher::testing::watchdog {

constexpr std::size_t max_folders = 8;
constexpr std::size_t max_folder_length = 1024;
// A pass kills what it finds; those it missed were started by one it found, and the next pass finds them.
constexpr int max_kill_passes = 200;
constexpr long pause_between_passes_ns = 50'000'000;
// Far above the processes a test program runs at once; a full table first lets go of those reaped.
constexpr std::size_t max_announced = 256;
// The processes the kernel lists, read at once: far above what runs on a build machine.
constexpr std::size_t max_listed = 32'768;
// The processes that end with the program when it leads no session of its own: those announced and all they started.
constexpr std::size_t max_ended = 1'024;

// The line the program sends once it leads a session it made.
constexpr char own_session_line = '=';

// The kernel's word for an announcement's sender, as a pidfd (Linux 6.5), where libc does not name it yet.
#ifndef SO_PASSPIDFD
constexpr int SO_PASSPIDFD = 76;
#endif
#ifndef SCM_PIDFD
constexpr int SCM_PIDFD = 0x04;
#endif

// A process as /proc/<pid>/stat gives it: "pid (name) state parent group session ...".
struct ProcessStat {
    long pid = 0;
    char state = 0;
    long parent = 0;
    long group = 0;
    long session = 0;

    [[nodiscard]] bool live() const { return state != 'Z' && state != 'X'; }
};

// The number at `at`, read up to the first character that is no digit.
inline long number_at(char const*& at)
{
    long value = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + (*at - '0');
    return value;
}

// Writes `value` in decimal at `to` with a NUL after it; returns where the NUL is.
inline char* write_number(char* to, unsigned long value)
{
    char digits[24];
    int length = 0;
    do
        digits[length++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (length > 0)
        *to++ = digits[--length];
    *to = '\0';
    return to;
}

// The first `size` bytes (at most) of the file `path` in the folder `folder`, NUL-ended; false when it cannot be read.
inline bool read_small_file(int folder, char const* path, char* text, std::size_t size)
{
    int const fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto const got = ::read(fd, text, size - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    return true;
}

// Process `pid`; false when it has gone. Its name, in parentheses, may hold blanks and parentheses.
inline bool read_stat(int proc, long pid, ProcessStat& read)
{
    char path[32];
    std::memcpy(write_number(path, static_cast<unsigned long>(pid)), "/stat", sizeof "/stat");
    char text[1024];
    if (!read_small_file(proc, path, text, sizeof text))
        return false;
    char const* at = std::strrchr(text, ')');
    if (at == nullptr || at[1] != ' ' || at[2] == '\0' || at[3] != ' ')
        return false;
    read.pid = pid;
    read.state = at[2];
    at += 4;
    long* const fields[] = { &read.parent, &read.group, &read.session };
    for (auto* field : fields) {
        *field = number_at(at);
        if (*at != ' ')
            return false;
        ++at;
    }
    return true;
}

// Calls `each(stat)` for every process the kernel lists but the watchdog itself.
template <class Each>
void for_each_process(int proc, Each&& each)
{
    (void)::lseek(proc, 0, SEEK_SET);
    alignas(dirent64) char entries[8192];
    for (long got = 0; (got = ::syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < got;) {
            auto const* entry = reinterpret_cast<dirent64 const*>(entries + at);
            at += entry->d_reclen;
            char const* digit = entry->d_name;
            long const pid = number_at(digit);
            ProcessStat stat;
            if (*digit == '\0' && pid > 0 && pid != ::getpid() && read_stat(proc, pid, stat))
                each(stat);
        }
    }
}

// Sends `signal` to `pid` once it is pinned by a pidfd and, read again, still live and `belongs`: pinned, its id
// cannot pass to another process. Returns the pidfd (the caller's to close), or -1 when the process has gone or no
// longer belongs.
template <class Belongs>
int pin_and_signal(int proc, long pid, Belongs&& belongs, int signal)
{
    int const pinned = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pinned < 0)
        return -1;
    ProcessStat stat;
    if (read_stat(proc, pid, stat) && stat.live() && belongs(stat)
        && ::syscall(SYS_pidfd_send_signal, pinned, signal, nullptr, 0) == 0)
        return pinned;
    ::close(pinned);
    return -1;
}

// Kills every live process of `session` but the watchdog and the session's leader; returns how many it signalled.
inline int kill_session(int proc, long session)
{
    int signalled = 0;
    for_each_process(proc, [&](ProcessStat const& listed) {
        if (listed.session != session || listed.pid == session || !listed.live())
            return;
        int const pinned = pin_and_signal(
            proc, listed.pid, [&](ProcessStat const& now) { return now.session == session; }, SIGKILL);
        if (pinned >= 0) {
            ++signalled;
            ::close(pinned);
        }
    });
    return signalled;
}

// The id of the process `pidfd` refers to while it runs or awaits its parent's wait (then its id is still its own
// and its group's); 0 once it has been reaped. Read from the kernel's own note of the descriptor.
inline long pid_of(int pidfd)
{
    char path[48] = "/proc/self/fdinfo/";
    write_number(path + std::strlen(path), static_cast<unsigned long>(pidfd));
    char text[512];
    if (!read_small_file(AT_FDCWD, path, text, sizeof text))
        return 0;
    char const* line = std::strstr(text, "\nPid:\t");
    if (line == nullptr)
        return 0;
    line += sizeof "\nPid:\t" - 1;
    return *line == '-' ? 0 : number_at(line);
}

// The processes the program announced, each held by a pidfd the kernel made for its announcement.
class Announced {
public:
    // Takes the pidfd of each waiting announcement on `from_programs`.
    void take(int from_programs)
    {
        for (;;) {
            char byte = 0;
            iovec data { &byte, 1 };
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
            msghdr message {};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (::recvmsg(from_programs, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC) < 0)
                return;
            for (auto* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_PIDFD)
                    continue;
                int pidfd = -1;
                std::memcpy(&pidfd, CMSG_DATA(header), sizeof pidfd);
                keep(pidfd);
            }
        }
    }

    // Kills the announced processes, the rest of their groups and all they started that is still their child (a
    // process started by one of them, however deep), each pinned and read again before the signal. Each is stopped
    // first, so none starts another unseen, and all are killed once a pass finds none left to stop.
    void kill_all(int proc)
    {
        static ProcessStat listed[max_listed];
        static long held_pids[max_ended];
        static int held_pidfds[max_ended];
        std::size_t held_count = 0;
        long leaders[max_announced];
        std::size_t leader_count = 0;
        for (std::size_t at = 0; at < m_count; ++at)
            if (auto const pid = pid_of(m_pidfds[at]); pid > 0)
                leaders[leader_count++] = pid;
        auto const held = [&](long pid) {
            return std::find(held_pids, held_pids + held_count, pid) != held_pids + held_count;
        };
        auto const ends = [&](ProcessStat const& process) {
            for (std::size_t at = 0; at < leader_count; ++at)
                if (process.pid == leaders[at] || process.group == leaders[at])
                    return true;
            return held(process.parent);
        };
        for (int pass = 0; pass < max_kill_passes; ++pass) {
            std::size_t count = 0;
            for_each_process(proc, [&](ProcessStat const& process) {
                if (count < max_listed && process.live())
                    listed[count++] = process;
            });
            // A child may be listed before its parent: the list is looked through until a look stops none.
            bool stopped_any = false;
            for (bool stopped = true; stopped && held_count < max_ended;) {
                stopped = false;
                for (std::size_t at = 0; at < count && held_count < max_ended; ++at) {
                    if (held(listed[at].pid) || !ends(listed[at]))
                        continue;
                    int const pidfd = pin_and_signal(proc, listed[at].pid, ends, SIGSTOP);
                    if (pidfd < 0)
                        continue;
                    held_pids[held_count] = listed[at].pid;
                    held_pidfds[held_count++] = pidfd;
                    stopped = stopped_any = true;
                }
            }
            if (!stopped_any)
                break;
        }
        for (std::size_t at = 0; at < held_count; ++at) {
            (void)::syscall(SYS_pidfd_send_signal, held_pidfds[at], SIGKILL, nullptr, 0);
            ::close(held_pidfds[at]);
        }
    }

private:
    void keep(int pidfd)
    {
        if (m_count == max_announced)
            let_go_of_reaped();
        if (m_count == max_announced) {
            ::close(pidfd);
            return;
        }
        m_pidfds[m_count++] = pidfd;
    }

    // A reaped process has no group left to end: its id may be another's by now.
    void let_go_of_reaped()
    {
        std::size_t kept = 0;
        for (std::size_t at = 0; at < m_count; ++at) {
            if (pid_of(m_pidfds[at]) > 0)
                m_pidfds[kept++] = m_pidfds[at];
            else
                ::close(m_pidfds[at]);
        }
        m_count = kept;
    }

    std::array<int, max_announced> m_pidfds {};
    std::size_t m_count = 0;
};

// Removes `folder` and all in it, its read-only folders too, never leaving its file system.
inline void remove_folder(char const* folder)
{
    char const* const argv[] = { "sh", "-c",
                                 R"(chmod -R u+rwX -- "$1" 2>/dev/null; exec rm -rf --one-file-system -- "$1")", "sh",
                                 folder, nullptr };
    pid_t const remover = ::fork();
    if (remover == 0) {
        ::execv("/bin/sh", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    while (remover > 0 && ::waitpid(remover, &status, 0) < 0 && errno == EINTR) { }
}

using Folders = std::array<std::array<char, max_folder_length>, max_folders>;

// Takes "+folder" (remove it if the test dies) or "-folder" (the test removed it).
inline void take_line(Folders& folders, char const* line)
{
    char const* const folder = line + 1;
    auto const length = std::strlen(folder);
    for (auto& kept : folders) {
        if (line[0] == '+' && kept[0] == '\0' && length < kept.size()) {
            std::memcpy(kept.data(), folder, length + 1);
            return;
        }
        if (line[0] == '-' && std::strcmp(kept.data(), folder) == 0) {
            kept[0] = '\0';
            return;
        }
    }
}

// The watchdog's life: it waits for the test program's end (`from_test` reads end of file) or for an interrupt or a
// termination request, then ends what the program started and removes the folders it was told of. `announcements`
// brings the pidfd of each process the program announced. The program `test` is left to end as it does (its exit
// status is ctest's verdict); a request ends it too.
[[noreturn]] inline void watch(int from_test, int announcements, pid_t test)
{
    // Only its own descriptors: it must hold no lock of the test's, nor the output ctest reads to its end. Each is
    // moved above 4 first, so placing one cannot close the other.
    int const test_end = ::fcntl(from_test, F_DUPFD_CLOEXEC, 5);
    int const announced_end = ::fcntl(announcements, F_DUPFD_CLOEXEC, 5);
    if (test_end < 0 || announced_end < 0 || ::dup2(test_end, 3) < 0 || ::dup2(announced_end, 4) < 0)
        ::_exit(1);
    ::close_range(5, ~0U, 0);
    int const nothing = ::open("/dev/null", O_RDWR);
    for (int standard = 0; standard <= 2; ++standard)
        ::dup2(nothing, standard);
    ::close(nothing);
    // While the watchdog holds this, the test's id cannot pass to another process, nor the session's id with it.
    int const pinned_test = static_cast<int>(::syscall(SYS_pidfd_open, test, 0));
    sigset_t ending;
    ::sigemptyset(&ending);
    for (int const request : { SIGINT, SIGTERM, SIGHUP })
        ::sigaddset(&ending, request);
    ::sigprocmask(SIG_BLOCK, &ending, nullptr);
    int const signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    static Folders folders {};
    static Announced announced;
    std::array<char, max_folder_length + 2> line {};
    std::size_t filled = 0;
    bool requested = false;
    bool own_session = false;
    for (;;) {
        pollfd watched[] = { { 3, POLLIN, 0 }, { 4, POLLIN, 0 }, { signals, POLLIN, 0 } };
        if (::poll(watched, signals < 0 ? 2 : 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (signals >= 0 && watched[2].revents != 0) {
            requested = true;
            break;
        }
        if (watched[1].revents != 0)
            announced.take(4);
        if (watched[0].revents == 0)
            continue;
        char received[512];
        auto const got = ::read(3, received, sizeof received);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (long at = 0; at < got; ++at) {
            if (received[at] != '\n') {
                if (filled < line.size() - 1)
                    line[filled++] = received[at];
                continue;
            }
            line[filled] = '\0';
            if (filled == 1 && line[0] == own_session_line)
                own_session = true;
            else if (filled > 1)
                take_line(folders, line.data());
            filled = 0;
        }
    }
    if (requested)
        (void)::syscall(SYS_pidfd_send_signal, pinned_test, SIGKILL, nullptr, 0);
    // An announcement sent just before the end is read still.
    announced.take(4);
    int const proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc >= 0 && own_session) {
        for (int pass = 0; pass < max_kill_passes && kill_session(proc, test) > 0; ++pass) {
            timespec const pause { 0, pause_between_passes_ns };
            ::nanosleep(&pause, nullptr);
        }
    } else if (proc >= 0) {
        announced.kill_all(proc);
    }
    for (auto const& folder : folders)
        if (folder[0] != '\0')
            remove_folder(folder.data());
    ::close(pinned_test);
    ::_exit(0);
}

} // namespace orvane::launcher::testing::watchdog
