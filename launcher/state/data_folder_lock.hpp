// Which launcher processes use one data folder: each holds a shared lock on "launcher.lock" in it for as long as
// its state lives, so a process can tell at its start whether it is the only one.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <filesystem>

namespace orvane::launcher {

enum class FolderUse : bool { Alone, Shared };

// Another launcher holds the lock exclusively only for the moment it takes it: a holder that keeps it this long is
// some other program, and the start goes on without the lock rather than hang every command.
inline constexpr std::chrono::milliseconds data_folder_lock_wait { 3'000 };

class DataFolderLock {
public:
    // Takes the shared lock on "launcher.lock" in `data_root`, noting first whether any other process held it.
    // A link or anything but a regular file at that name is refused (InvalidInput); Other "{path} is held by another
    // program: ..." when it stays held exclusively for `wait`; Io with the path otherwise. Blocks on the file system.
    [[nodiscard]] static Result<DataFolderLock> take(std::filesystem::path const& data_root,
                                                     std::chrono::milliseconds wait = data_folder_lock_wait);

    // Whether another process used this data folder when the lock was taken.
    [[nodiscard]] FolderUse use_at_start() const { return m_use; }

private:
    DataFolderLock(core::UniqueFd fd, FolderUse use) : m_fd(std::move(fd)), m_use(use) { }

    core::UniqueFd m_fd;
    FolderUse m_use;
};

} // namespace orvane::launcher
