#include "removal_check.hpp"

#include <orvane/core/backup_move_errors.hpp>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::core {

namespace {

CoreError not_removable(WalkPath const& path)
{
    return CoreError::io(path, make_error_code(BackupMoveErrc::NotRemovable));
}

// Whether the entry `name` of `folder` is marked immutable or append-only (chattr +i, +a), which no one may remove,
// nor anything from such a folder. The disk reports the marks with the entry's status (the flags FS_IOC_GETFLAGS
// reads), so nothing is opened, an unreadable file included; a disk that keeps no marks reports none.
bool marked_unchangeable(int folder, std::string const& name)
{
    struct statx status { };
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, 0, &status) != 0)
        return false;
    constexpr auto marks = static_cast<std::uint64_t>(STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
    return (status.stx_attributes & status.stx_attributes_mask & marks) != 0;
}

} // namespace

Status check_may_empty(int folder, struct stat const& status, WalkPath const& path)
{
    if (status.st_uid == ::geteuid())
        return {};
    // "." of the folder itself: its own permission for this user, groups and access lists included.
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 && (errno == EACCES || errno == EPERM))
        return fail(not_removable(path));
    return {};
}

Status check_may_remove(int folder, struct stat const& folder_status, std::string const& name,
                        struct stat const& status, WalkPath const& path)
{
    auto const user = ::geteuid();
    bool const others_sticky = (folder_status.st_mode & S_ISVTX) != 0 && user != 0 && folder_status.st_uid != user;
    if (others_sticky && status.st_uid != user)
        return fail(not_removable(path));
    // A link carries no marks.
    if (!S_ISLNK(status.st_mode) && marked_unchangeable(folder, name))
        return fail(not_removable(path));
    return {};
}

} // namespace orvane::core
