#include "state/deletion_reconcile.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/minecraft/instances.hpp>
#include <orvane/servers/server_folders.hpp>

#include <algorithm>
#include <chrono>

namespace orvane::launcher {

namespace fs = std::filesystem;

void reconcile_deletions(core::DataLayout const& layout, db::Database& database)
{
    auto const now = std::chrono::system_clock::now();
    minecraft::finish_instance_deletions(layout, database, now);

    auto const is_listed = [&database](fs::path const& folder) -> Result<bool> {
        auto const rows = ORVANE_TRY(database.list_servers());
        return std::any_of(rows.begin(), rows.end(), [&](db::ServerRow const& row) {
            return fs::path(row.dir).lexically_normal() == folder.lexically_normal();
        });
    };
    // A server's folder is named by its id, which is what its backup name carries.
    auto const backup_for = [&](std::string_view folder_name) {
        return servers::deleted_server_destination(layout.backups_dir(), folder_name, now);
    };
    core::finish_backup_moves(layout,
                              { layout.servers_dir(), layout.backups_dir() / "servers", is_listed, backup_for });
}

} // namespace orvane::launcher
