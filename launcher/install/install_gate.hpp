// One install per version folder at a time in this process. Two installs of one id at once would write the same
// `<id>.json.tmp`, unpack into one natives folder together and rename over each other's document; the download
// engine keeps only their single files apart.
#pragma once

#include <orvane/core/try_lock.hpp>

#include <filesystem>
#include <memory>

namespace orvane::launcher {

class InstallGate {
public:
    // Waits while another install holds `version_folder` (compared as an absolute, normalised path), then holds
    // it until the gate goes. Blocks; any thread.
    [[nodiscard]] static InstallGate enter(std::filesystem::path const& version_folder);

private:
    InstallGate(std::shared_ptr<core::TryLock> lock, core::TryLock::Guard guard);

    std::shared_ptr<core::TryLock> m_lock; // Declared first: the guard releases before the lock may go.
    core::TryLock::Guard m_guard;
};

} // namespace orvane::launcher
