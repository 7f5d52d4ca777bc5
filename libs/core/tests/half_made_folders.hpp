// A folder made halfway, as the FAT32 driver over FUSE makes one on a full disk: its mkdir fails with EPERM and the
// folder stands there all the same, empty. The C library's mkdir is replaced for the whole test program, and does
// this for folders whose name starts with what a test names while it names one; every other call goes straight to
// the kernel. Include it in exactly one source file of a test program: it defines the function.
#pragma once

#include "named_folder_fault.hpp"

#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// Whether a test makes folders halfway now.
inline constinit bool half_made_folders_on = false;

// The start of the names whose folders are made halfway; empty: every folder is made as asked.
inline std::string& half_made_folder_prefix()
{
    static std::string prefix;
    return prefix;
}

// Makes the folders whose names start with `prefix` halfway for as long as it lives.
class HalfMadeFolders : public NamedFolderFault {
public:
    explicit HalfMadeFolders(std::string prefix)
        : NamedFolderFault(half_made_folders_on, half_made_folder_prefix(), std::move(prefix))
    {
    }
};

} // namespace orvane::testing

// Not instrumented: the sanitizers call it before they are ready (see faulting).
extern "C" [[gnu::no_sanitize("address", "undefined")]] int mkdir(char const* path, mode_t mode) noexcept
{
    auto const made = static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
    if (made != 0 || !orvane::testing::faulting(orvane::testing::half_made_folders_on)
        || !orvane::testing::last_name_starts_with(path, orvane::testing::half_made_folder_prefix()))
        return made;
    errno = EPERM;
    return -1;
}
