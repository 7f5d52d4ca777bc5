// Removes the current user's installation: the shortcuts, the uninstall entry, the files the install wrote and then
// its folder, when nothing the user put there is left in it. The system lets a running program's file be removed,
// so the uninstaller removes itself too and nothing is left to a later step.
#pragma once

#include "engine/payload.hpp"
#include "engine/setup_result.hpp"

#include <string>
#include <vector>

namespace orvane::setup {

struct UninstallReport {
    std::string dir;
    // The shortcuts, the uninstall entry, each installed file that could not be removed, and a kept folder with
    // the reason, in that order.
    std::vector<std::string> warnings;
};

// Finds the installation itself; callers cannot name another folder.
[[nodiscard]] SetupResult<UninstallReport> uninstall_from(Payload const& payload);

} // namespace orvane::setup
