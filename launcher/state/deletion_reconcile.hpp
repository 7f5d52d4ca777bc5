// Settling deletions of instances and servers that a kill cut short in the middle of their move into backups.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/db/database.hpp>

namespace orvane::launcher {

// After a kill, each instance and each server is listed with its whole folder, or unlisted with one whole copy
// under backups (core::finish_backup_moves over `instances` and `servers`): only the deletions this data folder
// recorded and no running process holds are settled. Failures are logged at warn. Blocks on the file system and
// the database.
void reconcile_deletions(core::DataLayout const& layout, db::Database& database);

} // namespace orvane::launcher
