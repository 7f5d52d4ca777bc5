// A tree of one folder a level, as deep as a test asks: deeper than a path may name (PATH_MAX, 4,096 bytes) when
// asked, so it is made and reached through descriptors, and removed that way too.
#pragma once

#include <orvane/core/tree_removal.hpp>
#include <orvane/core/unique_fd.hpp>

#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {

inline constexpr std::string_view deep_file_text = "level";

// The folder `levels` folders "d" down from `root`, open; invalid when one is missing.
inline core::UniqueFd open_deepest(std::filesystem::path const& root, int levels)
{
    core::UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels && folder.valid(); ++level)
        folder = core::UniqueFd(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folder;
}

// Makes `root` with `levels` folders "d" one in another in it and the file "level.dat" (deep_file_text) in the
// deepest. False when any of it could not be made.
[[nodiscard]] inline bool make_deep_tree(std::filesystem::path const& root, int levels)
{
    if (::mkdir(root.c_str(), 0755) != 0)
        return false;
    core::UniqueFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels && folder.valid(); ++level) {
        if (::mkdirat(folder.get(), "d", 0755) != 0)
            return false;
        folder = core::UniqueFd(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!folder.valid())
        return false;
    core::UniqueFd const file(::openat(folder.get(), "level.dat", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return file.valid()
        && ::write(file.get(), deep_file_text.data(), deep_file_text.size())
        == static_cast<ssize_t>(deep_file_text.size());
}

// Removes a deep tree when it goes, whatever the test did: the temporary folder's own removal resolves paths, which
// stop at PATH_MAX.
class DeepTreeRemoval {
public:
    explicit DeepTreeRemoval(std::filesystem::path root) : m_root(std::move(root)) { }
    DeepTreeRemoval(DeepTreeRemoval const&) = delete;
    DeepTreeRemoval& operator=(DeepTreeRemoval const&) = delete;
    ~DeepTreeRemoval() { (void)core::remove_tree(m_root); }

private:
    std::filesystem::path m_root;
};

} // namespace orvane::testing
