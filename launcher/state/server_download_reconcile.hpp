// Settling server software downloads that a launcher process left unfinished when it crashed or was closed.
#pragma once

#include <orvane/db/database.hpp>

#include <string_view>

namespace orvane::launcher {

inline constexpr std::string_view interrupted_download_error
    = "The launcher closed before the transfer finished. Install again to resume.";

// Marks `cancelled` every queued or running task of kind "server" whose id ("server:{server}:{pid}:{uuid}")
// names no live process running this launcher's program. Other kinds, and tasks of a live launcher, are left
// alone. Failures are logged at warn and end the step. Blocks on the database and /proc.
void reconcile_server_downloads(db::Database& database);

} // namespace orvane::launcher
