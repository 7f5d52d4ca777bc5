/*
 * Writes a download body in sequence through a duplicate of the lock holder's descriptor, keeping
 * its own offset. Closing the duplicate reports late write errors without giving up the lock.
 */
#include "part_file.hpp"

#include <orvane/core/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orvane::net {

namespace {

// Reads errno, so call it straight after the failed system call.
core::CoreError io_failure(std::filesystem::path const& path)
{
    return core::CoreError::io(path, std::error_code(errno, std::system_category()));
}

} // namespace

Result<PartFile> PartFile::open(PartLock const& held, std::uint64_t offset)
{
    // A duplicate shares the open file, and an flock lasts until its last descriptor is closed.
    int const fd = ::fcntl(held.fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(io_failure(held.path()));
    return PartFile(held.path(), fd, offset);
}

PartFile::PartFile(std::filesystem::path path, int fd, std::uint64_t offset)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_offset(offset)
{
}

PartFile::PartFile(PartFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_offset(other.m_offset)
{
}

PartFile::~PartFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Status PartFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // One call may write less than asked: 60 of 100 bytes at offset 500 leaves 40 to go at
        // 560.
        auto const written = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(m_offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(io_failure(m_path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        m_offset += static_cast<std::uint64_t>(written);
    }
    return {};
}

Status PartFile::close()
{
    // Cleared before closing, so the destructor cannot close the number again even after a
    // failure.
    int const fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0)
        return fail(io_failure(m_path));
    return {};
}

} // namespace orvane::net
