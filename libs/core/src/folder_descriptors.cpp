/*
 * Reads folders, links and file status through open descriptors, and bounds how many folders a
 * deep walk keeps open. Paths passed along serve error texts, while the descriptors decide what is
 * read. FolderWindow::descend wraps the walk of one level: past its limit it notes the identity of
 * the folders above, closes them, runs the walk, then finds them again through ".." of the entered
 * folder and compares identities.
 */
#include "folder_descriptors.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace orvane::core {

namespace {

CoreError io_error(WalkPath const& path, int error)
{
    // An errno of 0 would make an error code that reads as success, so it becomes EIO.
    return CoreError::io(path, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

WalkPath parent_of(WalkPath const& path)
{
    // "a/b" gives "a"; "a" gives the empty path, which stands for the walked root.
    auto const slash = path.rfind('/');
    return slash == WalkPath::npos ? WalkPath() : path.substr(0, slash);
}

// Where a folder was found: it is checked to be that folder again when it is reopened through "..".
struct FolderIdentity {
    dev_t device;
    ino_t inode;
};

Result<FolderIdentity> identify_folder(int folder, WalkPath const& path)
{
    struct stat status { };
    if (::fstat(folder, &status) != 0)
        return fail(io_error(path, errno));
    return FolderIdentity { status.st_dev, status.st_ino };
}

// The folder that held the open folder `folder` (at `path`) when it was entered. A folder moved elsewhere meanwhile
// is no longer in it, and what its new place holds is not the tree's: Io "No such file or directory" with `path`.
Result<UniqueFd> reopen_parent(int folder, FolderIdentity const& identity, WalkPath const& path)
{
    UniqueFd above(::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.valid())
        return fail(io_error(parent_of(path), errno));
    auto const found = ORVANE_TRY(identify_folder(above.get(), parent_of(path)));
    if (found.device != identity.device || found.inode != identity.inode)
        return fail(io_error(path, ENOENT));
    return above;
}

} // namespace

WalkPath joined(WalkPath const& folder, std::string_view name)
{
    if (folder.empty())
        return WalkPath(name);
    WalkPath path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder).append(1, '/').append(name);
    return path;
}

Result<std::vector<std::string>> list_names(int folder, WalkPath const& path)
{
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    UniqueFd listed(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listed.valid())
        return fail(io_error(path, errno));
    // The duplicate shares its read position with `folder`, so the listing starts where that
    // descriptor stands and moves it along.
    DIR* const stream = ::fdopendir(listed.get());
    if (stream == nullptr)
        return fail(io_error(path, errno));
    (void)listed.release();
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call because the work on a name may set it, and saved before closedir
    // can change it.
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

Result<std::string> read_link_at(int folder, std::string const& name, WalkPath const& path)
{
    std::string target(256, '\0');
    for (;;) {
        auto const length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            return fail(io_error(path, errno));
        // readlinkat cuts a long target without an error, so a full buffer may hold only part of
        // it. A target of 255 bytes fits the first try; one of 256 is read again with 512.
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
    entry.device = static_cast<std::uint64_t>(status.st_dev);
    entry.inode = static_cast<std::uint64_t>(status.st_ino);
    if (S_ISDIR(status.st_mode)) {
        entry.kind = TreeEntryKind::Folder;
    } else if (S_ISREG(status.st_mode)) {
        entry.kind = TreeEntryKind::File;
        entry.size_bytes = static_cast<std::uint64_t>(status.st_size);
        entry.allocated_bytes = static_cast<std::uint64_t>(status.st_blocks) * 512; // st_blocks counts 512 bytes.
    } else if (S_ISLNK(status.st_mode)) {
        entry.kind = TreeEntryKind::Link;
    }
    return entry;
}

Status FolderWindow::descend(std::initializer_list<Above> above, std::function<Status()> const& walk)
{
    std::vector<FolderIdentity> released;
    // With 64 held, one more folder makes 65 and is closed; with 62 held, the two of a copy make
    // 64 and stay open.
    if (m_held + above.size() > max_held_folders) {
        // All identities are taken before the first folder is closed, so a failure here leaves
        // every one open.
        for (auto const& level : above)
            released.push_back(ORVANE_TRY(identify_folder(level.folder.get(), parent_of(level.below_path))));
        for (auto const& level : above)
            level.folder.reset();
    }
    // Closed folders are counted too, so the levels below stay over the limit and the same number
    // comes off afterwards.
    m_held += above.size();
    auto const walked = walk();
    m_held -= above.size();
    // Checked after the count is restored; on an error the closed folders are not reopened.
    ORVANE_TRY(walked);
    if (released.empty())
        return {};
    auto identity = released.begin();
    // `below` must still be open here, as it is the only way back up. Identities are taken in the
    // order they were stored, one for each folder.
    for (auto const& level : above)
        level.folder = ORVANE_TRY(reopen_parent(level.below, *identity++, level.below_path));
    return {};
}

} // namespace orvane::core
