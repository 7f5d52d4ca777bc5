// Removes the current user's installation: shortcuts and the uninstall entry at once, the folder after the
// setup has ended (a running program cannot delete itself cleanly).
#pragma once

#include "engine/payload.hpp"
#include "engine/setup_result.hpp"

#include <string>
#include <vector>

namespace orvane::setup {

struct UninstallReport {
    std::string dir;
    std::vector<std::string> warnings; // At most two: the shortcuts, then the uninstall entry.
};

// Finds the installation itself; callers cannot name another folder.
[[nodiscard]] SetupResult<UninstallReport> uninstall_from(Payload const& payload);

} // namespace orvane::setup
