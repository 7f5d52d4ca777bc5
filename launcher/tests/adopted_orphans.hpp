// A test that runs an installer which leaves processes behind: while it lives, the processes its children leave
// become its own (PR_SET_CHILD_SUBREAPER) instead of init's, so it can learn how they ended, and no zombie of theirs
// lingers in a process group it checks. Whatever is still running when it goes is killed and reaped.
#pragma once

#include "file_text.hpp"

#include <orvane/core/unique_fd.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::launcher::testing {

// The processes `pid` started that are still its children.
inline std::set<int> children_of(int pid)
{
    std::set<int> children;
    std::error_code error;
    for (std::filesystem::directory_iterator it(fmt::format("/proc/{}/task", pid), error), end; !error && it != end;
         it.increment(error)) {
        std::istringstream listed(orvane::testing::file_text(it->path() / "children"));
        for (int child = 0; listed >> child;)
            children.insert(child);
    }
    return children;
}

// Whether `pid` ends within `limit`, watched through a pidfd (a process that is not our child cannot be waited for).
inline bool ends_within(int pid, std::chrono::milliseconds limit)
{
    core::UniqueFd const watched(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!watched.valid())
        return errno == ESRCH;
    pollfd ended { watched.get(), POLLIN, 0 };
    return ::poll(&ended, 1, static_cast<int>(limit.count())) == 1;
}

class AdoptedOrphans {
public:
    // The children the program already had (a shell's `sleep &` before it `exec`s the test) are not the test's.
    AdoptedOrphans()
        : m_before(children_of(::getpid()))
    {
        EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    ~AdoptedOrphans()
    {
        for (int const left : children_of(::getpid())) {
            if (m_before.contains(left))
                continue;
            int status = 0;
            if (::waitpid(left, &status, WNOHANG) == left)
                continue;
            ADD_FAILURE() << "process " << left << " was still running";
            ::kill(left, SIGKILL);
            (void)reaped(left);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    AdoptedOrphans(AdoptedOrphans const&) = delete;
    AdoptedOrphans& operator=(AdoptedOrphans const&) = delete;

    // How `pid`, a process of ours, ended (waitpid's status); empty when it has not within `limit`, which only
    // stops a hang.
    static std::optional<int> reaped(int pid, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        if (!ends_within(pid, limit))
            return std::nullopt;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return std::nullopt;
        return status;
    }

private:
    std::set<int> m_before;
};

} // namespace orvane::launcher::testing
