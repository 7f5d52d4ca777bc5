// A rename that answers success and leaves the folder it renamed empty, as a FAT32 driver over FUSE does: the
// C library's renameat2 is replaced for the whole test program, and empties only renames into the folder a test
// names or a folder below it, as on a disk mounted there. Include it in exactly one source file of a test program:
// it defines the function.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// Renames landing in this folder or below it lose what they carried; empty: every rename is left as it is.
inline std::filesystem::path& folder_whose_renames_empty()
{
    static std::filesystem::path folder;
    return folder;
}

// Sets folder_whose_renames_empty for as long as it lives.
class EmptyingRenames {
public:
    explicit EmptyingRenames(std::filesystem::path folder) { folder_whose_renames_empty() = std::move(folder); }
    EmptyingRenames(EmptyingRenames const&) = delete;
    EmptyingRenames& operator=(EmptyingRenames const&) = delete;
    ~EmptyingRenames() { folder_whose_renames_empty().clear(); }
};

} // namespace orvane::testing

extern "C" int renameat2(int from_folder, char const* from, int to_folder, char const* to, unsigned int flags) noexcept
{
    auto const renamed = static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
    auto const& emptied = orvane::testing::folder_whose_renames_empty();
    if (renamed != 0 || emptied.empty() || to_folder != AT_FDCWD)
        return renamed;
    auto const below = std::filesystem::path(to).parent_path().lexically_relative(emptied);
    if (below.empty() || *below.begin() == "..")
        return renamed;
    std::error_code error;
    std::filesystem::path const landed(to);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(landed, error)))
        return renamed;
    std::vector<std::filesystem::path> held;
    for (std::filesystem::directory_iterator it(landed, error), end; !error && it != end; it.increment(error))
        held.push_back(it->path());
    for (auto const& entry : held) {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
    return renamed;
}
