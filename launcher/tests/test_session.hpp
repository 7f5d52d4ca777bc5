// Everything a test program started ends with it, however it ends: its own clean-up, a failure, or the SIGKILL of its
// time limit. The launcher lets a server or a game run on after the orvane-cmd that started it has gone, so a test
// killed mid-run left its orvane-cmd, the server's JVM and its folder behind.
//
// The test program leads a session of its own (neither the launcher nor Java starts one), so all it starts, however
// deep and whoever its parent has become, stays in that session. A watchdog started just before, outside the session
// and outside the program's children (no test that waits for or counts its children meets it), holds one end of a
// socket whose other end only the test program holds (close-on-exec; a child it forks holds it until it ends). When
// that end closes (the program has ended, however), or an interrupt or a termination request reaches the watchdog
// (it then kills the program first), it kills every other live process of the session, each pinned by a pidfd and
// seen in the session again before the signal, until none is left, and then removes the folders the test named to
// it. Run by hand from a shell, the program leads its process group and cannot
// lead a session: then only the folders are removed.
#pragma once

#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace orvane::launcher::testing {

namespace watchdog {

// The watchdog runs in a child forked from a program with threads: it makes system calls only, into buffers of its own.
constexpr std::size_t max_folders = 8;
constexpr std::size_t max_folder_length = 1024;
// A pass kills what it finds; those it missed were started by one it found, and the next pass finds them.
constexpr int max_kill_passes = 200;
constexpr long pause_between_passes_ns = 50'000'000;

// The state and the session of process `pid` (its /proc name), from "pid (name) state parent group session ...";
// false when it has gone. The name may hold blanks and parentheses.
inline bool state_and_session(int proc, char const* pid, char& state, long& session)
{
    char path[32] {};
    auto const length = std::strlen(pid);
    if (length + sizeof "/stat" > sizeof path)
        return false;
    std::memcpy(path, pid, length);
    std::memcpy(path + length, "/stat", sizeof "/stat");
    int const fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    auto const got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return false;
    text[got] = '\0';
    char const* at = std::strrchr(text, ')');
    if (at == nullptr || at[1] != ' ')
        return false;
    at += 2;
    state = *at;
    for (int field = 0; field < 3; ++field) { // The state, the parent and the group go by.
        at = std::strchr(at, ' ');
        if (at == nullptr)
            return false;
        ++at;
    }
    session = 0;
    for (; *at >= '0' && *at <= '9'; ++at)
        session = session * 10 + (*at - '0');
    return true;
}

// Kills every live process of `session` but the watchdog and the session's leader; returns how many it signalled.
inline int kill_session(long session)
{
    int const proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return 0;
    int signalled = 0;
    alignas(dirent64) char entries[8192];
    for (long got = 0; (got = ::syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0;) {
        for (long at = 0; at < got;) {
            auto const* entry = reinterpret_cast<dirent64 const*>(entries + at);
            at += entry->d_reclen;
            long pid = 0;
            char const* digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9'; ++digit)
                pid = pid * 10 + (*digit - '0');
            if (*digit != '\0' || pid <= 0 || pid == ::getpid() || pid == session)
                continue;
            char state = 0;
            long in = 0;
            if (!state_and_session(proc, entry->d_name, state, in) || in != session || state == 'Z' || state == 'X')
                continue;
            int const pinned = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
            if (pinned < 0)
                continue;
            // Pinned, the id cannot pass to another process: seen in the session now, it is the one to end.
            if (state_and_session(proc, entry->d_name, state, in) && in == session && state != 'Z'
                && ::syscall(SYS_pidfd_send_signal, pinned, SIGKILL, nullptr, 0) == 0)
                ++signalled;
            ::close(pinned);
        }
    }
    ::close(proc);
    return signalled;
}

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

// Takes "+folder" (remove it if the test dies) or "-folder" (the test removed it).
inline void take_line(std::array<std::array<char, max_folder_length>, max_folders>& folders, char const* line)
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
// termination request, then ends the session `session` and removes the folders it was told of. The program leads the
// session: at its end it is left to end as it does (its exit status is ctest's verdict); a request ends it too.
[[noreturn]] inline void watch(int from_test, pid_t session)
{
    // Only its own descriptors: it must hold no lock of the test's, nor the output ctest reads to its end.
    if (::dup2(from_test, 3) < 0)
        ::_exit(1);
    ::close_range(4, ~0U, 0);
    int const nothing = ::open("/dev/null", O_RDWR);
    for (int standard = 0; standard <= 2; ++standard)
        ::dup2(nothing, standard);
    ::close(nothing);
    // While the watchdog holds this, the test's id cannot pass to another process, nor the session's id with it.
    int const pinned_test = static_cast<int>(::syscall(SYS_pidfd_open, session, 0));
    sigset_t ending;
    ::sigemptyset(&ending);
    for (int const request : { SIGINT, SIGTERM, SIGHUP })
        ::sigaddset(&ending, request);
    ::sigprocmask(SIG_BLOCK, &ending, nullptr);
    int const signals = ::signalfd(-1, &ending, SFD_CLOEXEC);

    static std::array<std::array<char, max_folder_length>, max_folders> folders {};
    std::array<char, max_folder_length + 2> line {};
    std::size_t filled = 0;
    bool requested = false;
    for (;;) {
        pollfd watched[] = { { 3, POLLIN, 0 }, { signals, POLLIN, 0 } };
        if (::poll(watched, signals < 0 ? 1 : 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (signals >= 0 && watched[1].revents != 0) {
            requested = true;
            break;
        }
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
            if (filled > 1)
                take_line(folders, line.data());
            filled = 0;
        }
    }
    if (requested)
        (void)::syscall(SYS_pidfd_send_signal, pinned_test, SIGKILL, nullptr, 0);
    for (int pass = 0; pass < max_kill_passes && kill_session(session) > 0; ++pass) {
        timespec const pause { 0, pause_between_passes_ns };
        ::nanosleep(&pause, nullptr);
    }
    for (auto const& folder : folders)
        if (folder[0] != '\0')
            remove_folder(folder.data());
    ::close(pinned_test);
    ::_exit(0);
}

} // namespace watchdog

// The test program's session and its watchdog, started once, at the first use.
class TestSession {
public:
    // Never destroyed: its end of the socket closes with the program itself, not while the program still ends.
    static TestSession& get()
    {
        static auto* const session = new TestSession;
        return *session;
    }

    // `folder` is removed when the program dies before it says it removed it itself.
    void keep(std::filesystem::path const& folder) { tell('+', folder); }
    void forget(std::filesystem::path const& folder) { tell('-', folder); }

private:
    TestSession()
    {
        int ends[2] = { -1, -1 };
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            ADD_FAILURE() << "no watchdog for the test: " << std::strerror(errno);
            return;
        }
        core::UniqueFd const watchdog_end(ends[0]);
        m_to_watchdog = core::UniqueFd(ends[1]);
        auto const test = ::getpid();
        // The watchdog's parent ends at once, so it is no child of the program's; a test may have made the program
        // take in orphans, which it does not while the watchdog is made.
        int taking_orphans = 0;
        (void)::prctl(PR_GET_CHILD_SUBREAPER, &taking_orphans);
        (void)::prctl(PR_SET_CHILD_SUBREAPER, 0);
        pid_t const parent = ::fork();
        if (parent == 0) {
            if (::fork() == 0) {
                ::close(ends[1]);
                watchdog::watch(ends[0], test);
            }
            ::_exit(0);
        }
        int status = 0;
        while (parent > 0 && ::waitpid(parent, &status, 0) < 0 && errno == EINTR) { }
        (void)::prctl(PR_SET_CHILD_SUBREAPER, taking_orphans);
        EXPECT_GT(parent, 0) << "no watchdog for the test: " << std::strerror(errno);
        // Led by the program from now on; the watchdog, made before, stays outside.
        (void)::setsid();
    }

    void tell(char what, std::filesystem::path const& folder) const
    {
        auto const line = what + folder.string() + '\n';
        // The watchdog may have gone already (it was sent an interrupt): no SIGPIPE.
        (void)::send(m_to_watchdog.get(), line.data(), line.size(), MSG_NOSIGNAL);
    }

    core::UniqueFd m_to_watchdog;
};

// Names `folder` to the watchdog for as long as it lives: made after the folder, it goes before the folder's own
// clean-up.
class RemovedWithTheTest {
public:
    explicit RemovedWithTheTest(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        TestSession::get().keep(m_folder);
    }
    RemovedWithTheTest(RemovedWithTheTest const&) = delete;
    RemovedWithTheTest& operator=(RemovedWithTheTest const&) = delete;
    ~RemovedWithTheTest() { TestSession::get().forget(m_folder); }

private:
    std::filesystem::path m_folder;
};

} // namespace orvane::launcher::testing
