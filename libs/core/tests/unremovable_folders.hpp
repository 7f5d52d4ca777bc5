// A folder that cannot be removed, as on a disk whose sector under it went bad: the C library's unlinkat is replaced
// for the whole test program, and fails with EIO for the removal of a folder whose name starts with what a test
// names while it names one; every other call goes straight to the kernel. Include it in exactly one source file of a
// test program: it defines the function.
#pragma once

#include "named_folder_fault.hpp"

#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// Whether a test keeps folders from being removed now.
inline constinit bool unremovable_folders_on = false;

// The start of the names whose folders cannot be removed; empty: every folder can.
inline std::string& unremovable_folder_prefix()
{
    static std::string prefix;
    return prefix;
}

// Keeps the folders whose names start with `prefix` from being removed for as long as it lives.
class UnremovableFolders : public NamedFolderFault {
public:
    explicit UnremovableFolders(std::string prefix)
        : NamedFolderFault(unremovable_folders_on, unremovable_folder_prefix(), std::move(prefix))
    {
    }
};

} // namespace orvane::testing

// Not instrumented: the sanitizers may call it before they are ready (see faulting).
extern "C" [[gnu::no_sanitize("address", "undefined")]] int unlinkat(int folder, char const* name, int flags) noexcept
{
    if ((flags & AT_REMOVEDIR) != 0 && orvane::testing::faulting(orvane::testing::unremovable_folders_on)
        && orvane::testing::last_name_starts_with(name, orvane::testing::unremovable_folder_prefix())) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_unlinkat, folder, name, flags));
}
