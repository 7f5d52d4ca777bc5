// A folder made halfway, as the FAT32 driver over FUSE makes one on a full disk: its mkdir fails with EPERM and the
// folder stands there all the same, empty. The C library's mkdir is replaced for the whole test program, and does
// this for folders whose name starts with what a test names; every other call goes through as it is. Include it in
// exactly one source file of a test program: it defines the function.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// The start of the names whose folders are made halfway; empty: every folder is made as asked.
inline std::string& half_made_folder_prefix()
{
    static std::string prefix;
    return prefix;
}

// Sets half_made_folder_prefix for as long as it lives.
class HalfMadeFolders {
public:
    explicit HalfMadeFolders(std::string prefix) { half_made_folder_prefix() = std::move(prefix); }
    HalfMadeFolders(HalfMadeFolders const&) = delete;
    HalfMadeFolders& operator=(HalfMadeFolders const&) = delete;
    ~HalfMadeFolders() { half_made_folder_prefix().clear(); }
};

} // namespace orvane::testing

extern "C" int mkdir(char const* path, mode_t mode) noexcept
{
    auto const made = static_cast<int>(::syscall(SYS_mkdirat, AT_FDCWD, path, mode));
    auto const& prefix = orvane::testing::half_made_folder_prefix();
    std::string_view name(path);
    name.remove_prefix(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    if (made != 0 || prefix.empty() || !name.starts_with(prefix))
        return made;
    errno = EPERM;
    return -1;
}
