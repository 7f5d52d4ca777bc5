/*
 * Walks a tree through open descriptors: lists names, reads links, turns stat results into
 * entries, tells mounts apart and keeps the stack of folders entered. Paths are carried along as
 * text for error messages, while the system calls work from a descriptor. Entering pushes a level
 * and, past the limit, closes the one above after noting its device and inode; leaving reopens
 * that one through ".." and compares both before going on. Failures are reported from errno, so it
 * is read or saved before another call can change it.
 */
#include "folder_descriptors.hpp"

#include <orvane/core/walk_errors.hpp>

#include <cassert>
#include <cerrno>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace orvane::core {

namespace {

// An error of 0 becomes EIO, because an error_code of 0 would read as success.
CoreError io_error(WalkPath const& path, int error)
{
    return CoreError::io(path, std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

WalkPath parent_of(WalkPath const& path)
{
    auto const slash = path.rfind('/');
    return slash == WalkPath::npos ? WalkPath() : path.substr(0, slash);
}

// The folder that holds the open folder `folder` (at `path`): the one that held it when it was entered, known by
// `device` and `inode`, unless it was moved elsewhere meanwhile.
Result<UniqueFd> reopen_parent(int folder, dev_t device, ino_t inode, WalkPath const& path)
{
    UniqueFd above(::openat(folder, "..", folder_open_flags));
    struct stat status { };
    if (!above.valid() || ::fstat(above.get(), &status) != 0)
        return fail(io_error(parent_of(path), errno));
    // Both are compared, since an inode number is unique only within its own device.
    if (status.st_dev != device || status.st_ino != inode)
        return fail(io_error(path, ENOENT));
    return above;
}

} // namespace

WalkPath joined(WalkPath const& folder, std::string_view name)
{
    WalkPath path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (!folder.empty() && !folder.ends_with('/'))
        path.append(1, '/');
    path.append(name);
    return path;
}

Result<std::vector<std::string>> list_names(int folder, WalkPath const& path)
{
    // fdopendir takes the descriptor it is given; the caller keeps its own.
    UniqueFd listed(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    // The duplicate shares its read position with `folder`, so the listing starts wherever that
    // descriptor stands: it expects one not read from before.
    if (!listed.valid())
        return fail(io_error(path, errno));
    // Once this succeeds the stream owns the descriptor and closedir closes it, hence the release
    // below; on failure `listed` still closes it.
    DIR* const stream = ::fdopendir(listed.get());
    if (stream == nullptr)
        return fail(io_error(path, errno));
    (void)listed.release();
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared again before each call because the work on a name may set it.
    errno = 0;
    while (auto const* entry = ::readdir(stream)) {
        std::string name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(std::move(name));
        errno = 0;
    }
    // Kept before closedir, which may change errno.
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
        // readlinkat cuts a long target without saying so, so a full buffer counts as cut: a
        // target of 256 bytes fills the first one and is read again with 512.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

TreeEntry tree_entry_of(std::string relative, struct stat const& status)
{
    // Special stands for whatever the tests below don't match, such as a FIFO, socket or device.
    // Sizes stay 0 for everything but regular files.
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

bool MountIdentity::same_as(MountIdentity const& other) const
{
    // Ids count only when both sides have one; if either lacks it, the devices decide.
    if (by_id && other.by_id)
        return id == other.id;
    return device_major == other.device_major && device_minor == other.device_minor;
}

std::optional<MountIdentity> mount_of(int folder, char const* name, int flags)
{
    struct statx status { };
    if (::statx(folder, name, flags | AT_STATX_SYNC_AS_STAT, STATX_MNT_ID, &status) != 0)
        return std::nullopt;
    MountIdentity mount;
    mount.device_major = status.stx_dev_major;
    mount.device_minor = status.stx_dev_minor;
    // stx_mask tells which fields the kernel filled in: without this bit stx_mnt_id means nothing,
    // and the handle call is asked instead.
    if ((status.stx_mask & STATX_MNT_ID) != 0) {
        mount.by_id = true;
        mount.id = status.stx_mnt_id;
    } else if (auto const id = mount_id_by_handle(folder, name, flags)) {
        mount.by_id = true;
        mount.id = *id;
    }
    return mount;
}

std::optional<std::uint64_t> mount_id_by_handle(int folder, char const* name, int flags)
{
    // statx follows a link at `name` unless told not to; name_to_handle_at only when told to.
    int const handle_flags = (flags & AT_EMPTY_PATH) | ((flags & AT_SYMLINK_NOFOLLOW) != 0 ? 0 : AT_SYMLINK_FOLLOW);
    // file_handle ends in an array of no fixed size, so the buffer adds room for the largest
    // handle, and handle_bytes tells the kernel how much there is. Only the mount id is used
    // afterwards.
    alignas(file_handle) unsigned char storage[sizeof(file_handle) + MAX_HANDLE_SZ] {};
    auto* const handle = reinterpret_cast<file_handle*>(storage);
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mount_id = 0;
    auto const saved = errno;
    if (::name_to_handle_at(folder, name, handle, &mount_id, handle_flags) != 0) {
        errno = saved; // The caller reports statx's errno, which was read.
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(mount_id);
}

Result<MountBoundary> MountBoundary::of(int root, WalkPath const& path)
{
    // The empty name with AT_EMPTY_PATH asks about the open descriptor itself, so no name is
    // looked up.
    auto const mount = mount_of(root, "", AT_EMPTY_PATH);
    if (!mount)
        return fail(io_error(path, errno));
    return MountBoundary(*mount);
}

Result<bool> MountBoundary::holds(int folder, WalkPath const& path) const
{
    auto const mount = mount_of(folder, "", AT_EMPTY_PATH);
    if (!mount)
        return fail(io_error(path, errno));
    return mount->same_as(m_mount);
}

Status MountBoundary::check_inside(int folder, WalkPath const& path) const
{
    if (ORVANE_TRY(holds(folder, path)))
        return {};
    return fail(CoreError::io(path, make_error_code(WalkErrc::OtherFileSystem)));
}

FolderBranch::FolderBranch(UniqueFd top, WalkPath path, std::size_t max_open)
    : m_path(std::move(path)), m_max_open(max_open)
{
    // path_length is the length to cut the path back to: with the top at "/t" it is 2, entering
    // "a" gives "/t/a" and 4, and leaving cuts back to 2.
    m_levels.push_back({ std::move(top), 0, 0, m_path.size() });
}

Status FolderBranch::enter(UniqueFd folder, std::string_view name)
{
    if (!m_path.empty() && !m_path.ends_with('/'))
        m_path.append(1, '/');
    m_path.append(name);
    m_levels.push_back({ std::move(folder), 0, 0, m_path.size() });
    // With a limit of 2, entering a and then a/b counts 3 open and closes a, leaving the top and
    // b. The folders nearest the top thus stay open, along with the deepest.
    if (++m_open <= m_max_open)
        return {};
    // The one above is the deepest before this one, so it is open.
    auto& above = m_levels[m_levels.size() - 2];
    struct stat status { };
    if (::fstat(above.folder.get(), &status) != 0)
        return fail(io_error(m_path.substr(0, above.path_length), errno));
    // Read while the descriptor is still open, as leave has nothing else to know the folder by.
    above.device = status.st_dev;
    above.inode = status.st_ino;
    above.folder.reset();
    --m_open;
    return {};
}

Status FolderBranch::leave()
{
    // Each leave must match an earlier enter: with the top alone, size() - 2 below would wrap
    // around.
    assert(m_levels.size() > 1);
    auto& below = m_levels.back();
    auto& above = m_levels[m_levels.size() - 2];
    if (!above.folder.valid()) {
        // Needs the deepest folder still open for its "..", so it comes before the pop. If it
        // fails, the levels, path and count stay as they were.
        above.folder = ORVANE_TRY(reopen_parent(below.folder.get(), above.device, above.inode, m_path));
        ++m_open;
    }
    m_levels.pop_back();
    --m_open;
    m_path.resize(m_levels.back().path_length);
    return {};
}

} // namespace orvane::core
