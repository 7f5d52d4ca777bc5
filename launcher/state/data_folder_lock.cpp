#include "state/data_folder_lock.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_lock.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

Result<DataFolderLock> DataFolderLock::take(std::filesystem::path const& data_root, std::chrono::milliseconds wait)
{
    auto const path = data_root / "launcher.lock";
    auto fd = ORVANE_TRY(core::open_lock_file(path, 0600));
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
