/*
 * Creates the folders and reads and writes the files that hold the key and the sealed tokens.
 * Failures come back as Io errors with a path, built from errno or from the standard library's
 * error code.
 */
#include "private_files.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::auth {

namespace fs = std::filesystem;
using core::CoreError;
using core::UniqueFd;

namespace {

// Call it straight after the failing call, since a later one may overwrite errno.
std::error_code last_error()
{
    return { errno, std::system_category() };
}

} // namespace

Status create_private_directories(fs::path const& folder)
{
    std::vector<fs::path> missing;
    std::error_code error;
    // Walks upwards and collects what is missing: for /a/b/c with only /a present it gathers
    // /a/b/c, then /a/b. The root is its own parent, which the check inside the loop uses to stop.
    for (auto at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    // Backwards, so that a parent exists before its child. EEXIST is accepted because another
    // process may have created the folder in the meantime.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
            return fail(CoreError::io(folder, last_error()));
    }
    // Catches a plain file at this path, which the steps above let through.
    if (!fs::is_directory(folder, error))
        return fail(CoreError::io(folder, error ? error : std::make_error_code(std::errc::not_a_directory)));
    return {};
}

Status write_private_file(fs::path const& file, std::string_view bytes)
{
    using enum fs::perms;
    return core::replace_file_atomically(file, owner_read | owner_write, core::Privacy::Sealed, bytes)
        .map_error([](core::ReplaceFailure failure) { return std::move(failure.error); });
}

Result<std::string> read_private_file(fs::path const& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return fail(CoreError::io(file, last_error()));
    std::string content;
    std::array<char, 4096> buffer {};
    while (true) {
        auto const count = ::read(fd.get(), buffer.data(), buffer.size());
        // A signal interrupted the read before any data came; trying again loses nothing.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return fail(CoreError::io(file, last_error()));
        if (count == 0)
            return content;
        content.append(buffer.data(), static_cast<std::size_t>(count));
    }
}

} // namespace orvane::auth
