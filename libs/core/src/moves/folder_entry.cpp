/*
 * Names the entry a path stands for when its parent is the given folder, matched by device and
 * inode, so differently spelled or linked paths to that folder agree.
 */
#include <orvane/core/folder_entry.hpp>

#include <sys/stat.h>

namespace orvane::core {

namespace fs = std::filesystem;

std::optional<std::string> entry_name_in(fs::path const& folder, fs::path const& path)
{
    // "a/b/" names b, as a shell reads it.
    auto const named = path.has_filename() ? path : path.parent_path();
    auto const name = named.filename();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    struct stat above { };
    struct stat wanted { };
    // The entry itself is not looked up and need not exist.
    if (::stat(named.parent_path().c_str(), &above) != 0 || ::stat(folder.c_str(), &wanted) != 0
        || above.st_dev != wanted.st_dev || above.st_ino != wanted.st_ino)
        return std::nullopt;
    return name.string();
}

} // namespace orvane::core
