// Settling version installs that a launcher process left "running" in the downloads list when it was killed.
#pragma once

#include "state/data_folder_lock.hpp"

#include <orvane/db/database.hpp>

#include <string_view>

namespace orvane::launcher {

inline constexpr std::string_view interrupted_install_error
    = "The launcher closed before the install finished. Install the version again to resume.";

// Marks `failed` every queued or running task of kind "version", unless another process used this data folder
// when this one started: the rows name no process, and an install runs only in a live launcher of this folder.
// Other kinds are left alone. Failures are logged at warn and end the step. Blocks on the database.
void reconcile_version_installs(db::Database& database, FolderUse use);

} // namespace orvane::launcher
