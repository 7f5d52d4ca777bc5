#include "state/deletion_reconcile.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/minecraft/instances.hpp>

#include <algorithm>

namespace orvane::launcher {

namespace fs = std::filesystem;

void reconcile_deletions(core::DataLayout const& layout, db::Database& database)
{
    minecraft::finish_instance_deletions(layout, database);

    auto const is_listed = [&database](fs::path const& folder) -> Result<bool> {
        auto const rows = ORVANE_TRY(database.list_servers());
        return std::any_of(rows.begin(), rows.end(), [&](db::ServerRow const& row) {
            return fs::path(row.dir).lexically_normal() == folder.lexically_normal();
        });
    };
    core::finish_backup_moves(layout, { layout.servers_dir(), is_listed });
}

} // namespace orvane::launcher
