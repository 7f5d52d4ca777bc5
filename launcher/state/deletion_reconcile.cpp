/*
 * Settles instance deletions first, then server folders, asking the database's server rows whether
 * a folder name is still listed.
 */
#include "state/deletion_reconcile.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/folder_entry.hpp>
#include <orvane/minecraft/instances.hpp>

#include <algorithm>

namespace orvane::launcher {

void reconcile_deletions(core::DataLayout const& layout, db::Database& database)
{
    minecraft::finish_instance_deletions(layout, database);

    auto const servers = layout.servers_dir();
    // Reads the rows afresh on each call; a failed query returns its error, so it cannot pass for
    // "not listed".
    auto const is_listed = [&](std::string_view name) -> Result<bool> {
        auto const rows = ORVANE_TRY(database.list_servers());
        return std::any_of(rows.begin(), rows.end(), [&](db::ServerRow const& row) {
            return core::entry_name_in(servers, row.dir) == name;
        });
    };
    core::finish_backup_moves(layout, { layout.servers_dir(), is_listed });
}

} // namespace orvane::launcher
