// One install per version folder at a time in this process. Two installs of one id at once would write the same
// `<id>.json.tmp`, unpack into one natives folder together and rename over each other's document; the download
// engine keeps only their single files apart.
#pragma once

#include <orvane/core/path_locks.hpp>

#include <filesystem>
#include <stop_token>

namespace orvane::launcher {

// Waits while another install holds `version_folder`, then holds it until the result goes. Cancelled when
// `stop` is requested first. Blocks; any thread.
[[nodiscard]] Result<core::PathLocks::Held> enter_install_gate(std::filesystem::path const& version_folder,
                                                               std::stop_token const& stop);

// True while an install of this process holds `version_folder`. Never waits; any thread.
[[nodiscard]] bool install_in_progress(std::filesystem::path const& version_folder);

} // namespace orvane::launcher
