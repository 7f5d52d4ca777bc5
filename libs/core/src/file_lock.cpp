#include <orvane/core/file_lock.hpp>

#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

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

} // namespace

namespace {

// The lock file opened once, never through a link, and taken only as a regular file (a FIFO in its place cannot
// block the open); with `one_name`, only when no other name leads to it.
Result<UniqueFd> open_regular_lock_file(std::filesystem::path const& file, int access, unsigned mode, bool one_name)
{
    UniqueFd fd(::open(file.c_str(), access | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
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
    if (one_name && status.st_nlink != 1)
        return fail(CoreError::invalid_input(fmt::format("{} has another name", file.string())));
    return fd;
}

} // namespace

Result<UniqueFd> open_lock_file(std::filesystem::path const& file, unsigned mode)
{
    // Read-only is enough to take an flock, and the file is never written through this descriptor.
    return open_regular_lock_file(file, O_RDONLY, mode, false);
}

Result<UniqueFd> open_written_lock_file(std::filesystem::path const& file, unsigned mode)
{
    return open_regular_lock_file(file, O_RDWR, mode, true);
}

bool still_named(int fd, std::filesystem::path const& file)
{
    struct stat held {};
    return ::fstat(fd, &held) == 0 && still_named(held, file);
}

bool still_named(struct stat const& held, std::filesystem::path const& file)
{
    struct stat named {};
    return ::lstat(file.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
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

} // namespace orvane::core
