/*
 * Admits one holder at a time to a version folder, through a single set of path locks that both
 * functions share.
 */
#include "operations/install/install_gate.hpp"

#include <orvane/core/log.hpp>

namespace orvane::launcher {

namespace {

core::PathLocks& version_folders()
{
    static core::PathLocks locks;
    return locks;
}

} // namespace

Result<core::PathLocks::Held> enter_install_gate(std::filesystem::path const& version_folder,
                                                std::stop_token const& stop)
{
    // Tried without blocking first, so the log line appears only when there is a wait.
    if (auto held = version_folders().try_acquire(version_folder))
        return std::move(*held);
    ORVANE_LOG_INFO("orvane::install", "waiting for the running install of the same version",
                    { { "folder", version_folder } });
    return version_folders().acquire(version_folder, stop);
}

bool install_in_progress(std::filesystem::path const& version_folder)
{
    // A lock gained by this probe is a temporary, gone when the statement ends.
    return !version_folders().try_acquire(version_folder);
}

} // namespace orvane::launcher
