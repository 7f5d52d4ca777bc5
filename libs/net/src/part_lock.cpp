#include "part_lock.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace orvane::net {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often a waiter looks at the holder's file between its asks for the lock: the waiter's progress moves at this
// pace, and a stalled holder is noticed within it.
constexpr std::chrono::milliseconds look_at_holder_every { 1'000 };

core::CoreError io_failure(fs::path const& path)
{
    return core::CoreError::io(path, std::error_code(errno, std::generic_category()));
}

// A `.part` the launcher made: a regular file with no other name. Through a second name its writes would land in a
// file elsewhere.
bool is_download_file(struct stat const& status)
{
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

// Opened for reading and writing, created when missing, never through a link, without waiting on a FIFO. Nothing
// when what stands at the name cannot be opened as a file (a link, a folder, a socket). The folder is made only
// when the open fails for want of it: an install opens thousands of files in folders that exist already, and
// looking at the folder before each one cost a system call per file.
Result<std::optional<core::UniqueFd>> open_part(fs::path const& part)
{
    auto const open = [&] {
        return core::UniqueFd(::open(part.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                                     0644));
    };
    auto const something_else_there = [] { return errno == ELOOP || errno == EISDIR || errno == ENXIO; };
    auto fd = open();
    if (!fd.valid() && !something_else_there()) {
        if (auto const folder = part.parent_path(); !folder.empty())
            ORVANE_TRY(core::create_folders(folder));
        fd = open();
    }
    if (fd.valid())
        return std::optional(std::move(fd));
    if (something_else_there())
        return std::nullopt;
    return fail(io_failure(part));
}

Status remove_name(fs::path const& part, struct stat const& named)
{
    std::error_code ec;
    // remove_all takes a link itself away, never what it leads to.
    if (S_ISDIR(named.st_mode))
        fs::remove_all(part, ec);
    else if (::unlink(part.c_str()) != 0 && errno != ENOENT)
        ec.assign(errno, std::generic_category());
    if (ec)
        return fail(core::CoreError::io(part, ec));
    return {};
}

// What stands at the name when it could not be opened; left alone when a regular file stands there by now (another
// writer removed it first and made its own).
Status remove_unopenable(fs::path const& part)
{
    struct stat named {};
    if (::lstat(part.c_str(), &named) != 0) {
        if (errno == ENOENT)
            return {};
        return fail(io_failure(part));
    }
    if (S_ISREG(named.st_mode))
        return {};
    return remove_name(part, named);
}

Result<struct stat> status_of(int fd, fs::path const& part)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(io_failure(part));
    return status;
}

// Waits while the holder's file changes, until the lock is granted (Yes), or the file turns out to be no
// download's (No).
Result<core::FileLocked> wait_for_holder(int fd, fs::path const& part, PartWait const& wait)
{
    std::optional<std::uint64_t> seen;
    auto changed_at = Clock::now();
    for (;;) {
        auto const status = ORVANE_TRY(status_of(fd, part));
        if (!is_download_file(status))
            return core::FileLocked::No;
        auto const size = static_cast<std::uint64_t>(status.st_size);
        auto const now = Clock::now();
        if (size != seen) {
            seen = size;
            changed_at = now;
            if (wait.on_change)
                wait.on_change(size);
        }
        auto const quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - changed_at);
        if (quiet >= wait.quiet_limit)
            return fail(core::CoreError::other(fmt::format(
                "{} is held by another program, which has not written to it for {} ms", part.string(), quiet.count())));
        auto const slice = std::min(look_at_holder_every, wait.quiet_limit - quiet);
        if (ORVANE_TRY(core::lock_file_within(fd, part, core::FileLockMode::Exclusive, slice, wait.stop))
            == core::FileLocked::Yes)
            return core::FileLocked::Yes;
    }
}

} // namespace

Result<PartLock> PartLock::take(fs::path part, PartWait const& wait)
{
    auto waited = PartWaited::No;
    for (;;) {
        auto opened = ORVANE_TRY(open_part(part));
        if (!opened) {
            ORVANE_TRY(remove_unopenable(part));
            continue;
        }
        auto fd = std::move(*opened);
        auto locked = ORVANE_TRY(core::lock_file_within(fd.get(), part, core::FileLockMode::Exclusive, {}, wait.stop));
        if (locked == core::FileLocked::No) {
            waited = PartWaited::Yes;
            locked = ORVANE_TRY(wait_for_holder(fd.get(), part, wait));
        }
        auto const status = ORVANE_TRY(status_of(fd.get(), part));
        if (!is_download_file(status)) {
            if (core::still_named(status, part))
                ORVANE_TRY(remove_name(part, status));
            continue;
        }
        if (locked == core::FileLocked::Yes && core::still_named(status, part))
            return PartLock(std::move(part), std::move(fd), status, waited);
        // A holder renamed the file between this open and the lock; it may have finished the download.
        waited = PartWaited::Yes;
    }
}

PartLock::PartLock(fs::path part, core::UniqueFd fd, struct stat status, PartWaited waited)
    : m_part(std::move(part))
    , m_fd(std::move(fd))
    , m_status(status)
    , m_waited(waited)
{
}

PartLock::~PartLock()
{
    if (!m_fd.valid() || !m_named)
        return;
    // Removed while still locked: a waiter that gets the lock next finds the name gone and opens afresh.
    struct stat held {};
    if (::fstat(m_fd.get(), &held) == 0 && held.st_size == 0 && core::still_named(held, m_part))
        ::unlink(m_part.c_str());
}

Status PartLock::truncate()
{
    if (::ftruncate(m_fd.get(), 0) != 0)
        return fail(io_failure(m_part));
    return {};
}

Status PartLock::rename_to(fs::path const& dest)
{
    if (!core::still_named(m_status, m_part))
        return fail(core::CoreError::other(
            fmt::format("{} was replaced by another program while it was written", m_part.string())));
    if (::rename(m_part.c_str(), dest.c_str()) != 0)
        return fail(io_failure(dest));
    m_named = false;
    return {};
}

void PartLock::remove()
{
    if (core::still_named(m_status, m_part) && ::unlink(m_part.c_str()) == 0)
        m_named = false;
}

} // namespace orvane::net
