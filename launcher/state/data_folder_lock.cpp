#include "state/data_folder_lock.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>

namespace orvane::launcher {

namespace {

core::CoreError io_error(std::filesystem::path const& path)
{
    return core::CoreError::io(path, std::error_code(errno, std::generic_category()));
}

} // namespace

Result<DataFolderLock> DataFolderLock::take(std::filesystem::path const& data_root, std::chrono::milliseconds wait)
{
    auto const path = data_root / "launcher.lock";
    core::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid()) {
        if (errno == ELOOP)
            return fail(core::CoreError::invalid_input(fmt::format("{} is a link", path.string())));
        return fail(io_error(path));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return fail(io_error(path));
    if (!S_ISREG(status.st_mode))
        return fail(core::CoreError::invalid_input(fmt::format("{} is not a regular file", path.string())));
    // Granted alone, nobody else holds the folder; then the lock is shared, so later processes see this one.
    auto use = FolderUse::Alone;
    if (ORVANE_TRY(core::lock_file_within(fd.get(), path, core::FileLockMode::Exclusive, {})) == core::FileLocked::No)
        use = FolderUse::Shared;
    // Another launcher holds it exclusively only while it takes it; anything holding it longer is another program.
    if (ORVANE_TRY(core::lock_file_within(fd.get(), path, core::FileLockMode::Shared, wait)) == core::FileLocked::No)
        return fail(core::CoreError::other(fmt::format(
            "{} is held by another program: waited {} ms for it", path.string(), wait.count())));
    return DataFolderLock(std::move(fd), use);
}

} // namespace orvane::launcher
