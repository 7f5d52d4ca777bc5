/*
 * Hands out one hold per version folder, trying first without waiting so that the log line appears
 * only when the caller is about to wait.
 */
#include "install/install_gate.hpp"

#include <orvane/core/log.hpp>

namespace orvane::launcher {

Result<core::PathLocks::Held> enter_install_gate(std::filesystem::path const& version_folder,
                                                std::stop_token const& stop)
{
    // Static, so all callers in the process compete for the same set of locks.
    static core::PathLocks version_folders;
    if (auto held = version_folders.try_acquire(version_folder))
        return std::move(*held);
    ORVANE_LOG_INFO("orvane::install", "waiting for the running install of the same version",
                    { { "folder", version_folder } });
    return version_folders.acquire(version_folder, stop);
}

} // namespace orvane::launcher
