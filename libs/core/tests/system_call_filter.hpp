// Makes the kernel answer one system call differently for a test's own process, as an older kernel, a sandbox or
// another file system would. The filter stays for good, so it is set only in a process of its own (a death test).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// From now on the kernel answers `number` for this process and every process it starts with `action`
// (SECCOMP_RET_ERRNO | ENOSYS: as a kernel without that call; SECCOMP_RET_TRAP: with a SIGSYS at the call).
inline bool refuse_system_call(int number, std::uint32_t action)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog const program { static_cast<unsigned short>(std::size(filter)), filter };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

} // namespace orvane::testing
