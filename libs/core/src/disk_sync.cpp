#include "disk_sync.hpp"

#include <orvane/core/unique_fd.hpp>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane::core {

Status flush_to_disk(std::filesystem::path const& path)
{
    // Read-only is enough: fsync flushes the file whatever the descriptor's access, and folders open no other way.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0)
        return fail(CoreError::io(path, std::error_code(errno, std::generic_category())));
    return {};
}

} // namespace orvane::core
