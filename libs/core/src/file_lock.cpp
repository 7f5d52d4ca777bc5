#include <orvane/core/file_lock.hpp>

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace orvane::core {

namespace {

// flock has no time-out of its own, and a blocked flock ignores the stop token: the lock is asked for without
// blocking, again and again. Often enough that a waiter follows a released lock at once, rarely enough to cost
// nothing while it waits.
constexpr std::chrono::milliseconds ask_again_after { 20 };

CoreError io_failure(std::filesystem::path const& path)
{
    return CoreError::io(path, std::error_code(errno, std::generic_category()));
}

// Yes when granted, No while another holder's lock conflicts.
Result<FileLocked> try_lock(int fd, std::filesystem::path const& path, FileLockMode mode)
{
    int const operation = (mode == FileLockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, operation) == 0)
            return FileLocked::Yes;
        if (errno == EWOULDBLOCK)
            return FileLocked::No;
        if (errno != EINTR)
            return fail(io_failure(path));
    }
}

struct flock ofd_lock_of(short type, LockedBytes bytes)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = bytes.start;
    lock.l_len = bytes.length;
    return lock;
}

// Yes when granted, No while another open file's lock meets the bytes.
Result<FileLocked> try_lock(int fd, std::filesystem::path const& path, LockedBytes bytes)
{
    auto lock = ofd_lock_of(F_WRLCK, bytes);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return FileLocked::Yes;
        if (errno == EAGAIN || errno == EACCES)
            return FileLocked::No;
        if (errno != EINTR)
            return fail(io_failure(path));
    }
}

Result<FileLocked> try_lock(int fd, std::filesystem::path const& path, FileLockRequest const& request)
{
    return std::visit([&](auto const& lock) { return try_lock(fd, path, lock); }, request);
}

bool same_file(struct stat const& one, struct stat const& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string folder_left_text(std::filesystem::path const& at)
{
    return fmt::format("the folder put in its place is left at {}", at.string());
}

// unlink() takes a link itself away, never what it leads to. A folder may hold the player's or another program's
// files, and the launcher never empties a folder it did not make: it is named rather than removed.
Status remove_name(std::filesystem::path const& file, struct stat const& named)
{
    if (S_ISDIR(named.st_mode))
        return fail(CoreError::other(fmt::format("{} cannot be written; {}", file.string(), folder_left_text(file))));
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
        return fail(io_failure(file));
    return {};
}

// What stands at the name when it could not be opened; left alone when a regular file stands there by now (another
// writer removed it first and made its own).
Status remove_unopenable(std::filesystem::path const& file)
{
    struct stat named {};
    if (::lstat(file.c_str(), &named) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(io_failure(file));
    }
    if (S_ISREG(named.st_mode))
        return {};
    return remove_name(file, named);
}

} // namespace

// Opened once, never through a link, and taken only as a regular file (a FIFO in its place cannot block the open).
Result<UniqueFd> open_lock_file(std::filesystem::path const& file, unsigned mode, LockFileAccess access)
{
    // Read-only is enough to take an flock; nothing is ever written through this descriptor either way.
    int const opened_for = access == LockFileAccess::Read ? O_RDONLY : O_RDWR;
    UniqueFd fd(::open(file.c_str(), opened_for | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
    if (!fd.valid()) {
        if (errno == ELOOP)
            return fail(CoreError::invalid_input(fmt::format("{} is a link", file.string())));
        return fail(io_failure(file));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return fail(io_failure(file));
    if (!S_ISREG(status.st_mode))
        return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
    return fd;
}

Result<std::optional<UniqueFd>> open_written_lock_file(std::filesystem::path const& file)
{
    auto const open = [&] {
        return UniqueFd(
            ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
    };
    auto const something_else_there = [] { return errno == ELOOP || errno == EISDIR || errno == ENXIO; };
    // The folder is made only when the open fails for want of it: an install opens thousands of files in folders
    // that exist already, and looking at the folder before each one cost a system call per file.
    auto fd = open();
    if (!fd.valid() && !something_else_there()) {
        if (auto const folder = file.parent_path(); !folder.empty())
            ORVANE_TRY(create_folders(folder));
        fd = open();
    }
    if (fd.valid())
        return std::optional(std::move(fd));
    if (!something_else_there())
        return fail(io_failure(file));
    ORVANE_TRY(remove_unopenable(file));
    return std::nullopt;
}

bool is_own_file(struct stat const& held)
{
    return S_ISREG(held.st_mode) && held.st_nlink == 1;
}

Status remove_held_name(struct stat const& held, std::filesystem::path const& file)
{
    if (!still_named(held, file))
        return {};
    return remove_name(file, held);
}

namespace {

tl::unexpected<HeldRenameFailure> rename_failed(HeldRenameFault fault, CoreError error)
{
    return tl::unexpected(HeldRenameFailure { fault, std::move(error) });
}

std::string replaced_text(std::filesystem::path const& from)
{
    return fmt::format("{} was replaced by another program while it was written", from.string());
}

} // namespace

HeldRenameStatus rename_held_file(struct stat const& held, std::filesystem::path const& from,
                                  std::filesystem::path const& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        auto failure = io_failure(to);
        // Whatever stands at `from` now stayed there; the next writer's open removes it.
        if (!still_named(held, from))
            return rename_failed(HeldRenameFault::Replaced, CoreError::other(replaced_text(from)));
        return rename_failed(HeldRenameFault::Failed, std::move(failure));
    }
    struct stat named {};
    if (::lstat(to.c_str(), &named) != 0) {
        if (errno == ENOENT)
            return rename_failed(HeldRenameFault::Replaced, CoreError::other(replaced_text(from)));
        return rename_failed(HeldRenameFault::Failed, io_failure(to));
    }
    if (same_file(named, held))
        return {};
    // A folder may hold another program's files: it is named rather than emptied.
    if (S_ISDIR(named.st_mode))
        return rename_failed(HeldRenameFault::FolderLeft,
                             CoreError::other(fmt::format("{}; {}", replaced_text(from), folder_left_text(to))));
    if (::unlink(to.c_str()) != 0 && errno != ENOENT)
        return rename_failed(HeldRenameFault::Failed, io_failure(to));
    return rename_failed(HeldRenameFault::Replaced, CoreError::other(replaced_text(from)));
}

bool still_named(int fd, std::filesystem::path const& file)
{
    struct stat held {};
    return ::fstat(fd, &held) == 0 && still_named(held, file);
}

bool still_named(struct stat const& held, std::filesystem::path const& file)
{
    struct stat named {};
    return ::lstat(file.c_str(), &named) == 0 && same_file(named, held);
}

Result<FileLocked> lock_file_within(int fd, std::filesystem::path const& path, FileLockMode mode,
                                    std::chrono::milliseconds wait, std::stop_token const& stop)
{
    auto const deadline = std::chrono::steady_clock::now() + wait;
    std::mutex mutex;
    std::condition_variable_any woken;
    for (;;) {
        if (stop.stop_requested())
            return fail(CoreError::cancelled());
        if (ORVANE_TRY(try_lock(fd, path, mode)) == FileLocked::Yes)
            return FileLocked::Yes;
        auto const now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return FileLocked::No;
        std::unique_lock lock(mutex);
        // Nothing but `stop` ends the pause early.
        (void)woken.wait_for(lock, stop, std::min<std::chrono::steady_clock::duration>(ask_again_after, deadline - now),
                             [] { return false; });
    }
}

Result<std::optional<HeldLock>> lock_meeting(int fd, std::filesystem::path const& path, LockedBytes wanted)
{
    // Asked as for writing, which any lock of another open file meets.
    auto lock = ofd_lock_of(F_WRLCK, wanted);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0)
        return fail(io_failure(path));
    if (lock.l_type == F_UNLCK)
        return std::nullopt;
    // fcntl(2): an open file description lock is reported with l_pid -1; a record lock with its owner's id (0 when
    // the owner is outside our pid namespace).
    return HeldLock { .bytes = { lock.l_start, lock.l_len }, .of_open_file = lock.l_pid == -1 };
}

Result<UniqueFd> try_lock_named_file(std::filesystem::path const& file, FileLockRequest lock, unsigned mode,
                                     std::function<void()> const& opened)
{
    auto const access
        = std::holds_alternative<LockedBytes>(lock) ? LockFileAccess::ReadWrite : LockFileAccess::Read;
    // A removal between the open and the lock sends the lock round again; only a name removed every time ends here.
    constexpr int max_rounds = 64;
    for (int round = 0; round < max_rounds; ++round) {
        auto fd = ORVANE_TRY(open_lock_file(file, mode, access));
        if (opened)
            opened();
        if (ORVANE_TRY(try_lock(fd.get(), file, lock)) == FileLocked::No)
            return UniqueFd();
        if (still_named(fd.get(), file))
            return fd;
    }
    return fail(CoreError::other(fmt::format("{} was removed each time it was locked", file.string())));
}

} // namespace orvane::core
