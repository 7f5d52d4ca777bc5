// Everything a test program started ends with it, however it ends: its own clean-up, a failure, or the SIGKILL of its
// time limit. The launcher lets a server or a game run on after the orvane-cmd that started it has gone, so a test
// killed mid-run left its orvane-cmd, the server's JVM and its folder behind.
//
// The test program makes a session of its own where it can (neither the launcher nor Java starts one), so all it
// starts stays in that session. Where it cannot (it already leads the session it was started in, or it leads its
// process group, run by hand from a shell), the session holds processes it never started: then each orvane-cmd it
// runs announces itself as it starts, and only those and what they start are ended. A watchdog started just before,
// outside the session and outside the program's children (no test that waits for or counts its children meets it),
// holds one end of a socket whose other end only the test program holds (close-on-exec; a child it forks holds it
// until it ends). When that end closes (the program has ended, however), or an interrupt or a termination request
// reaches the watchdog (it then kills the program first), it ends what the program started (test_watchdog.hpp) and
// then removes the folders the test named to it.
#pragma once

#include "test_watchdog.hpp"

#include <orvane/core/process.hpp>
#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::launcher::testing {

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

    // `spec`, run so that the watchdog ends it and what it starts with the program. In a session of the program's
    // own that is so already; otherwise the process first announces itself to the watchdog, which the kernel tells
    // who sent it (a pidfd), then closes the socket and becomes what `spec` runs, keeping its id.
    [[nodiscard]] core::ProcessSpec watched(core::ProcessSpec spec) const
    {
        if (m_own_session || !m_to_watchdog.valid())
            return spec;
        auto const announcement = std::to_string(3 + spec.inherited_descriptors.size());
        spec.inherited_descriptors.push_back(m_announcements.get());
        spec.args.insert(spec.args.begin(),
                         { "-c",
                           "printf x 2>/dev/null >&" + announcement + "; exec " + announcement
                               + R"(>&-; exec "$0" "$@")",
                           spec.program.string() });
        spec.program = "/bin/sh";
        return spec;
    }

private:
    TestSession()
    {
        int ends[2] = { -1, -1 };
        int announcing[2] = { -1, -1 };
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0
            || ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, announcing) != 0) {
            ADD_FAILURE() << "no watchdog for the test: " << std::strerror(errno);
            return;
        }
        core::UniqueFd const watchdog_end(ends[0]);
        core::UniqueFd const announcements(announcing[0]);
        m_to_watchdog = core::UniqueFd(ends[1]);
        m_announcements = core::UniqueFd(announcing[1]);
        // Each announcement then carries a pidfd of its sender, made by the kernel: its id cannot have passed to
        // another process by the time the watchdog reads it.
        int const on = 1;
        EXPECT_EQ(::setsockopt(announcements.get(), SOL_SOCKET, watchdog::SO_PASSPIDFD, &on, sizeof on), 0)
            << "processes cannot announce themselves to the watchdog: " << std::strerror(errno);
        auto const test = ::getpid();
        // The watchdog's parent ends at once, so it is no child of the program's; a test may have made the program
        // take in orphans, which it does not while the watchdog is made.
        int taking_orphans = 0;
        (void)::prctl(PR_GET_CHILD_SUBREAPER, &taking_orphans);
        (void)::prctl(PR_SET_CHILD_SUBREAPER, 0);
        pid_t const parent = ::fork();
        if (parent == 0) {
            if (::fork() == 0)
                watchdog::watch(ends[0], announcing[0], test);
            ::_exit(0);
        }
        int status = 0;
        while (parent > 0 && ::waitpid(parent, &status, 0) < 0 && errno == EINTR) { }
        (void)::prctl(PR_SET_CHILD_SUBREAPER, taking_orphans);
        EXPECT_GT(parent, 0) << "no watchdog for the test: " << std::strerror(errno);
        // Led by the program from now on; the watchdog, made before, stays outside. It fails when the program leads
        // a session or a process group already: then the session is not the program's to end.
        m_own_session = ::setsid() == test;
        if (m_own_session) {
            char const line[] = { watchdog::own_session_line, '\n' };
            (void)::send(m_to_watchdog.get(), line, sizeof line, MSG_NOSIGNAL);
        }
    }

    void tell(char what, std::filesystem::path const& folder) const
    {
        auto const line = what + folder.string() + '\n';
        // The watchdog may have gone already (it was sent an interrupt): no SIGPIPE.
        (void)::send(m_to_watchdog.get(), line.data(), line.size(), MSG_NOSIGNAL);
    }

    core::UniqueFd m_to_watchdog;
    core::UniqueFd m_announcements;
    bool m_own_session = false;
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
