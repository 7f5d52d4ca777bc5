// Installs the launcher and both games for the current user into one folder.
#pragma once

#include "engine/payload.hpp"
#include "engine/setup_result.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::setup {

struct InstallOptions {
    std::string dir; // As typed or chosen; white space at both ends is ignored.
    bool desktopShortcut = true;
    bool startMenuShortcut = true;
    bool launchAfter = false;
};

struct InstallReport {
    std::string dir;
    std::string version;
    bool launched = false;
    std::vector<std::string> warnings; // The optional steps that failed, in step order.
};

// The required steps (folder, programs, uninstaller, manifest) end the install at the first failure; the
// shortcuts, the uninstall entry and the start only add warnings. Nothing written is rolled back.
[[nodiscard]] SetupResult<InstallReport> install_to(InstallOptions const& options, Payload const& payload);

// Starts the installed launcher on its own, in its folder; does not wait for it.
[[nodiscard]] SetupStatus start_launcher(std::filesystem::path const& folder);

} // namespace orvane::setup
