// Makes the kernel answer one system call differently for a test's own process or thread, as an older kernel, a
// sandbox or another file system would. A filter stays for good on the thread that sets it and on the threads and
// processes that thread starts, so it is set only in a process of its own (a death test) or on a thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// From now on `filter` judges every system call of this thread and of every thread and process it starts.
inline bool install_filter(sock_filter* filter, std::size_t length)
{
    sock_fprog const program { static_cast<unsigned short>(length), filter };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// From now on the kernel answers `number` for this thread and every thread and process it starts with `action`
// (SECCOMP_RET_ERRNO | ENOSYS: as a kernel without that call; SECCOMP_RET_TRAP: with a SIGSYS at the call).
inline bool refuse_system_call(int number, std::uint32_t action)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return install_filter(filter, std::size(filter));
}

// One system call and the error the kernel answers it with.
struct Refusal {
    int number;
    int error;
};

// Runs `work` on a thread of its own, where the kernel answers each of `refusals` with its error. The filters end
// with that thread: the test's other threads, and all it does after `work`, see the kernel as it is. What `work`
// throws is thrown again here, so it fails the test rather than ending the program. False when a filter could not
// be set; `work` did not run then.
inline bool run_with_refusals(std::vector<Refusal> const& refusals, std::function<void()> const& work)
{
    bool filtered = false;
    std::exception_ptr thrown;
    std::thread([&] {
        for (auto const& refusal : refusals)
            if (!refuse_system_call(refusal.number, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(refusal.error)))
                return;
        filtered = true;
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
    }).join();
    if (thrown)
        std::rethrow_exception(thrown);
    return filtered;
}

// From now on an fcntl on a descriptor numbered `first` or above ends the process that calls it, here and in every
// process started from here.
inline bool end_at_fcntl_from(std::uint32_t first)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])), // The descriptor's low half.
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, first, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return install_filter(filter, std::size(filter));
}

} // namespace orvane::testing
