#include "part_lock.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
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

// The folder is made only when the file cannot be opened: an install opens thousands of files in folders that exist
// already, and looking at the folder before each one cost a system call per file. The body is written through a
// descriptor of its own, whose close is checked.
Result<core::UniqueFd> open_part(fs::path const& part)
{
    auto fd = core::open_lock_file(part);
    if (!fd && fd.error().kind() == core::ErrorKind::Io) {
        if (auto const folder = part.parent_path(); !folder.empty())
            ORVANE_TRY(core::create_folders(folder));
        fd = core::open_lock_file(part);
    }
    return fd;
}

Result<struct stat> status_of(int fd, fs::path const& part)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(io_failure(part));
    return status;
}

// Waits while the holder's file changes, until the lock is granted.
Status wait_for_holder(int fd, fs::path const& part, PartWait const& wait)
{
    std::optional<std::uint64_t> seen;
    auto changed_at = Clock::now();
    for (;;) {
        auto const size = static_cast<std::uint64_t>(ORVANE_TRY(status_of(fd, part)).st_size);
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
            return {};
    }
}

} // namespace

Result<PartLock> PartLock::take(fs::path part, PartWait const& wait)
{
    auto waited = PartWaited::No;
    for (;;) {
        auto fd = ORVANE_TRY(open_part(part));
        if (ORVANE_TRY(core::lock_file_within(fd.get(), part, core::FileLockMode::Exclusive, {}, wait.stop))
            == core::FileLocked::No) {
            waited = PartWaited::Yes;
            ORVANE_TRY(wait_for_holder(fd.get(), part, wait));
        }
        if (core::still_named(fd.get(), part))
            return PartLock(std::move(part), std::move(fd), waited);
        // A holder renamed the file between this open and the lock; it may have finished the download.
        waited = PartWaited::Yes;
    }
}

PartLock::PartLock(fs::path part, core::UniqueFd fd, PartWaited waited)
    : m_part(std::move(part))
    , m_fd(std::move(fd))
    , m_waited(waited)
{
}

PartLock::~PartLock()
{
    if (!m_fd.valid())
        return;
    // Removed while still locked: a waiter that gets the lock next finds the name gone and opens afresh.
    struct stat held {};
    if (::fstat(m_fd.get(), &held) == 0 && held.st_size == 0 && core::still_named(m_fd.get(), m_part))
        ::unlink(m_part.c_str());
}

} // namespace orvane::net
