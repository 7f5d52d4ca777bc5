#include "sparse_file_copy.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace {

CoreError io_error(std::filesystem::path const& path)
{
    return CoreError::io(path, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

Status write_at(int to, std::filesystem::path const& to_path, char const* bytes, std::size_t count, off_t offset)
{
    while (count > 0) {
        auto const written = ::pwrite(to, bytes, count, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(io_error(to_path));
        bytes += written;
        count -= static_cast<std::size_t>(written);
        offset += written;
    }
    return {};
}

} // namespace

Result<std::uint64_t> copy_keeping_holes(int from, std::filesystem::path const& from_path, int to,
                                         std::filesystem::path const& to_path)
{
    // On the stack, as read_blocks keeps its own: a tree of small files must not cost an allocation each.
    std::array<char, 64 * 1024> buffer;
    off_t position = 0;
    for (;;) {
        auto const data = ::lseek(from, position, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) // No data past `position`: a hole or the end.
                break;
            return fail(io_error(from_path));
        }
        auto const hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0)
            return fail(io_error(from_path));
        for (position = data; position < hole;) {
            auto const wanted = static_cast<std::size_t>(std::min<off_t>(hole - position, buffer.size()));
            auto const count = ::pread(from, buffer.data(), wanted, position);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return fail(io_error(from_path));
            if (count == 0) // It shrank meanwhile: the next look finds no data past here.
                break;
            ORVANE_TRY(write_at(to, to_path, buffer.data(), static_cast<std::size_t>(count), position));
            position += count;
        }
    }
    // A hole at the end is the size alone.
    struct stat status { };
    if (::fstat(from, &status) != 0)
        return fail(io_error(from_path));
    auto const size = std::max(position, status.st_size);
    if (::ftruncate(to, size) != 0)
        return fail(io_error(to_path));
    return static_cast<std::uint64_t>(size);
}

} // namespace orvane::core
