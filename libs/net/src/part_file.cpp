#include "part_file.hpp"

#include <orvane/core/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orvane::net {

namespace {

core::CoreError io_failure(std::filesystem::path const& path)
{
    return core::CoreError::io(path, std::error_code(errno, std::system_category()));
}

} // namespace

Result<PartFile> PartFile::open(std::filesystem::path path, PartStart start)
{
    int const flags = O_WRONLY | O_CREAT | O_CLOEXEC | (start == PartStart::Append ? O_APPEND : O_TRUNC);
    int const fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0)
        return fail(io_failure(path));
    return PartFile(std::move(path), fd);
}

PartFile::PartFile(std::filesystem::path path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

PartFile::PartFile(PartFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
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
        auto const written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(io_failure(m_path));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Status PartFile::close()
{
    int const fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0)
        return fail(io_failure(m_path));
    return {};
}

} // namespace orvane::net
