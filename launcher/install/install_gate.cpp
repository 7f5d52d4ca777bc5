#include "install/install_gate.hpp"

#include <orvane/core/log.hpp>

#include <map>
#include <mutex>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

// Weak: a folder's lock lives only while an install holds it or waits for it.
struct FolderLocks {
    std::mutex mutex;
    std::map<fs::path, std::weak_ptr<core::TryLock>> locks;
};

std::shared_ptr<core::TryLock> folder_lock(fs::path const& version_folder)
{
    static FolderLocks registry;
    std::error_code ignored;
    auto absolute = fs::absolute(version_folder, ignored);
    auto key = (absolute.empty() ? version_folder : absolute).lexically_normal();
    std::lock_guard const hold(registry.mutex);
    std::erase_if(registry.locks, [](auto const& held) { return held.second.expired(); });
    auto& entry = registry.locks[std::move(key)];
    auto lock = entry.lock();
    if (!lock) {
        lock = std::make_shared<core::TryLock>();
        entry = lock;
    }
    return lock;
}

} // namespace

InstallGate InstallGate::enter(fs::path const& version_folder)
{
    auto lock = folder_lock(version_folder);
    if (auto guard = lock->try_acquire())
        return InstallGate(std::move(lock), std::move(*guard));
    ORVANE_LOG_INFO("orvane::install", "waiting for the running install of the same version",
                    { { "folder", version_folder } });
    auto guard = lock->acquire();
    return InstallGate(std::move(lock), std::move(guard));
}

InstallGate::InstallGate(std::shared_ptr<core::TryLock> lock, core::TryLock::Guard guard)
    : m_lock(std::move(lock))
    , m_guard(std::move(guard))
{
}

} // namespace orvane::launcher
