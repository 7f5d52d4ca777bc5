#include "part_lock.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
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
        if (!core::is_own_file(status))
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
        auto opened = ORVANE_TRY(core::open_written_lock_file(part));
        if (!opened)
            continue;
        auto fd = std::move(*opened);
        auto locked = ORVANE_TRY(core::lock_file_within(fd.get(), part, core::FileLockMode::Exclusive, {}, wait.stop));
        if (locked == core::FileLocked::No) {
            waited = PartWaited::Yes;
            locked = ORVANE_TRY(wait_for_holder(fd.get(), part, wait));
        }
        auto const status = ORVANE_TRY(status_of(fd.get(), part));
        if (!core::is_own_file(status)) {
            ORVANE_TRY(core::remove_held_name(status, part));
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

Status PartLock::write_at(std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        auto const written = ::pwrite(m_fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(io_failure(m_part));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

core::HeldRenameStatus PartLock::rename_to(fs::path const& dest)
{
    if (auto renamed = core::rename_held_file(m_status, m_part, dest); !renamed)
        return renamed;
    m_named = false;
    // The file's one close, after the rename: the lock goes with it, so no other writer takes the file before it is
    // in place. What the file system could not write shows here, and such a file does not stay in place.
    if (::close(m_fd.release()) != 0) {
        auto failure = io_failure(dest);
        if (core::still_named(m_status, dest))
            ::unlink(dest.c_str());
        return tl::unexpected(core::HeldRenameFailure { core::HeldRenameFault::Failed, std::move(failure) });
    }
    return {};
}

void PartLock::remove()
{
    if (core::still_named(m_status, m_part) && ::unlink(m_part.c_str()) == 0)
        m_named = false;
}

} // namespace orvane::net
