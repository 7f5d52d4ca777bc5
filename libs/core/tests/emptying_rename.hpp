// A rename that answers success and leaves the folder it renamed emptied, as a FAT32 driver over FUSE does: the
// C library's renameat2 is replaced for the whole test program, and empties only renames into the folder a test
// names or a folder below it, as on a disk mounted there, of everything or of the files that hold bytes. Include it
// in exactly one source file of a test program: it defines the function.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane::testing {

// What a rename into the folder loses: every entry of the folder it renamed, or every file in it that holds bytes,
// at any depth, while empty files and folders stay (the FAT32 driver frees those files' blocks and keeps the rest).
enum class Emptied : std::uint8_t { Everything, FilesHoldingBytes };

struct EmptyingRename {
    std::filesystem::path folder; // Renames landing here or below lose what they carried; empty: none do.
    Emptied emptied = Emptied::Everything;
};

inline EmptyingRename& emptying_rename()
{
    static EmptyingRename rename;
    return rename;
}

// Sets emptying_rename for as long as it lives.
class EmptyingRenames {
public:
    explicit EmptyingRenames(std::filesystem::path folder, Emptied emptied = Emptied::Everything)
    {
        emptying_rename() = { std::move(folder), emptied };
    }
    EmptyingRenames(EmptyingRenames const&) = delete;
    EmptyingRenames& operator=(EmptyingRenames const&) = delete;
    ~EmptyingRenames() { emptying_rename() = {}; }
};

// What the rename of a folder to `landed` takes away from it.
inline std::vector<std::filesystem::path> entries_lost(std::filesystem::path const& landed, Emptied emptied)
{
    std::vector<std::filesystem::path> lost;
    std::error_code error;
    if (emptied == Emptied::Everything) {
        for (std::filesystem::directory_iterator it(landed, error), end; !error && it != end; it.increment(error))
            lost.push_back(it->path());
        return lost;
    }
    for (std::filesystem::recursive_directory_iterator it(landed, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unknown;
        if (it->is_regular_file(unknown) && !it->is_symlink(unknown) && it->file_size(unknown) > 0)
            lost.push_back(it->path());
    }
    return lost;
}

} // namespace orvane::testing

extern "C" int renameat2(int from_folder, char const* from, int to_folder, char const* to, unsigned int flags) noexcept
{
    auto const renamed = static_cast<int>(::syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
    auto const& [emptied, what] = orvane::testing::emptying_rename();
    if (renamed != 0 || emptied.empty() || to_folder != AT_FDCWD)
        return renamed;
    auto const below = std::filesystem::path(to).parent_path().lexically_relative(emptied);
    if (below.empty() || *below.begin() == "..")
        return renamed;
    std::error_code error;
    std::filesystem::path const landed(to);
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(landed, error)))
        return renamed;
    for (auto const& entry : orvane::testing::entries_lost(landed, what)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry, ignored);
    }
    return renamed;
}
