#include <orvane/core/file_io.hpp>

#include <orvane/core/unique_fd.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

CoreError io_error(std::filesystem::path const& file)
{
    return CoreError::io(file, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}

} // namespace

Status create_folders(std::filesystem::path const& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(CoreError::io(folder, error));
    return {};
}

Result<std::string> read_file_bytes(std::filesystem::path const& file, std::size_t max_bytes)
{
    errno = 0;
    File handle(std::fopen(file.c_str(), "rbe"));
    if (!handle)
        return fail(io_error(file));
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t count = 0;
    while (bytes.size() < max_bytes && (count = std::fread(buffer, 1, sizeof buffer, handle.get())) > 0)
        bytes.append(buffer, std::min(count, max_bytes - bytes.size()));
    if (std::ferror(handle.get()))
        return fail(io_error(file));
    return bytes;
}

Result<std::string> read_document_file(std::filesystem::path const& file, std::size_t max_bytes)
{
    errno = 0;
    UniqueFd const fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return fail(io_error(file));
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return fail(io_error(file));
    if (!S_ISREG(status.st_mode))
        return fail(CoreError::invalid_input(fmt::format("{} is not a regular file", file.string())));
    auto const too_large = [&] {
        return fail(CoreError::invalid_input(fmt::format("{} is larger than {} bytes", file.string(), max_bytes)));
    };
    if (static_cast<std::uintmax_t>(status.st_size) > max_bytes)
        return too_large();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        auto const count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(io_error(file));
        if (count == 0)
            return bytes;
        // The file may have grown since it was measured.
        if (static_cast<std::size_t>(count) > max_bytes - bytes.size())
            return too_large();
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

Status write_file_bytes(std::filesystem::path const& file, std::string_view bytes)
{
    errno = 0;
    File handle(std::fopen(file.c_str(), "wbe"));
    if (!handle)
        return fail(io_error(file));
    if (std::fwrite(bytes.data(), 1, bytes.size(), handle.get()) != bytes.size() || std::fflush(handle.get()) != 0)
        return fail(io_error(file));
    if (std::fclose(handle.release()) != 0)
        return fail(io_error(file));
    return {};
}

Status replace_file(std::filesystem::path const& file, std::filesystem::path const& temporary, std::string_view bytes)
{
    ORVANE_TRY(write_file_bytes(temporary, bytes));
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return fail(CoreError::io(file, error));
    }
    return {};
}

} // namespace orvane::core

namespace orvane::core {

Status rename_no_replace(std::filesystem::path const& from, std::filesystem::path const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    auto const error = errno;
    if (error == EEXIST)
        return fail(CoreError::already_exists(to.string()));
    return fail(CoreError::io(from, std::error_code(error, std::generic_category())));
}

} // namespace orvane::core
