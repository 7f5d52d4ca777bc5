// A folder that cannot be removed, as on a disk whose sector under it went bad: the C library's unlinkat is replaced
// for the whole test program, and fails with EIO for the removal of a folder whose name starts with what a test
// names; every other call goes through as it is. Include it in exactly one source file of a test program: it defines
// the function.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// The start of the names whose folders cannot be removed; empty: every folder can.
inline std::string& unremovable_folder_prefix()
{
    static std::string prefix;
    return prefix;
}

// Sets unremovable_folder_prefix for as long as it lives.
class UnremovableFolders {
public:
    explicit UnremovableFolders(std::string prefix) { unremovable_folder_prefix() = std::move(prefix); }
    UnremovableFolders(UnremovableFolders const&) = delete;
    UnremovableFolders& operator=(UnremovableFolders const&) = delete;
    ~UnremovableFolders() { unremovable_folder_prefix().clear(); }
};

} // namespace orvane::testing

extern "C" int unlinkat(int folder, char const* name, int flags) noexcept
{
    auto const& prefix = orvane::testing::unremovable_folder_prefix();
    if ((flags & AT_REMOVEDIR) != 0 && !prefix.empty()) {
        std::string_view const path(name);
        auto const slash = path.rfind('/');
        if (path.substr(slash == std::string_view::npos ? 0 : slash + 1).starts_with(prefix)) {
            errno = EIO;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_unlinkat, folder, name, flags));
}
