#include "folder_descriptors.hpp"

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <unistd.h>

namespace orvane::core {

namespace {

CoreError io_error(std::filesystem::path const& path, int error)
{
    return CoreError::io(path, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

} // namespace

Result<std::vector<std::string>> list_names(int folder, std::filesystem::path const& path)
{
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    UniqueFd listed(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listed.valid())
        return fail(io_error(path, errno));
    DIR* const stream = ::fdopendir(listed.get());
    if (stream == nullptr)
        return fail(io_error(path, errno));
    (void)listed.release();
    std::vector<std::string> names;
    errno = 0;
    while (auto const* entry = ::readdir(stream)) {
        std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(std::move(name));
        errno = 0;
    }
    auto const error = errno;
    ::closedir(stream);
    if (error != 0)
        return fail(io_error(path, error));
    return names;
}

Result<std::string> read_link_at(int folder, std::string const& name, std::filesystem::path const& path)
{
    std::string target(256, '\0');
    for (;;) {
        auto const length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return fail(io_error(path, errno));
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

TreeEntry tree_entry_of(std::filesystem::path relative, struct stat const& status)
{
    TreeEntry entry { std::move(relative), TreeEntryKind::Special, 0, {} };
    entry.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    entry.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
    if (S_ISDIR(status.st_mode)) {
        entry.kind = TreeEntryKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = TreeEntryKind::File;
        entry.size_bytes = static_cast<std::uint64_t>(status.st_size);
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = TreeEntryKind::Link;
    }
    return entry;
}

Result<FolderIdentity> identify_folder(int folder, std::filesystem::path const& path)
{
    struct stat status { };
    if (::fstat(folder, &status) != 0)
        return fail(io_error(path, errno));
    return FolderIdentity { status.st_dev, status.st_ino };
}

Result<UniqueFd> reopen_parent(int folder, FolderIdentity const& identity, std::filesystem::path const& path)
{
    UniqueFd above(::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid())
        return fail(io_error(path.parent_path(), errno));
    auto const found = ORVANE_TRY(identify_folder(above.get(), path.parent_path()));
    if (found.device != identity.device || found.inode != identity.inode)
        return fail(io_error(path, ENOENT));
    return above;
}

} // namespace orvane::core
