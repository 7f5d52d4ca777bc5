// Settling version installs that a launcher process left "running" in the downloads list when it was killed.
#pragma once

#include <orvane/db/database.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::launcher {

inline constexpr std::string_view interrupted_install_error
    = "The launcher closed before the install finished. Install the version again to resume.";

// Marks `failed` every queued or running task of kind "version", unless another process runs this launcher's
// program: the rows name no process, and an install runs only in a live launcher. Other kinds are left alone.
// Failures are logged at warn and end the step. Blocks on the database and `proc_dir`.
void reconcile_version_installs(db::Database& database, std::filesystem::path const& proc_dir = "/proc");

} // namespace orvane::launcher
