/*
 * Rebuilds database rows from the instance folders on disk and returns how many it stored. A
 * folder that does not qualify is passed over, while a database or directory error ends the scan.
 */
#include <orvane/minecraft/instance_rows.hpp>

#include <orvane/core/error.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/instances.hpp>

namespace orvane::minecraft {

namespace fs = std::filesystem;

Result<std::size_t> relist_instance_folders(core::DataLayout const& layout, db::Database& database)
{
    auto const folder = layout.instances_dir();
    std::error_code error;
    // No folder means nothing to list, not a failure.
    if (!fs::is_directory(folder, error))
        return std::size_t { 0 };
    std::size_t listed = 0;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_symlink(kind) || !it->is_directory(kind))
            continue; // A link could list a folder outside the data folder as an instance.
        auto const config = read_instance_config(it->path());
        // The row's folder is derived from the id, so a copied folder "b" still holding id "a"
        // would be listed as "a".
        if (!config || config->id != it->path().filename().string())
            continue;
        auto row = new_instance_row(layout, *config,
                                    config->notes.empty() ? std::nullopt : std::optional(config->notes));
        if (!row)
            continue;
        // new_instance_row starts the playtime at zero, so the file's total is put back before
        // storing.
        row->playtime_seconds = config->playtime_seconds;
        ORVANE_TRY(database.upsert_instance(*row));
        ++listed;
    }
    if (error)
        return fail(core::CoreError::io(folder, error));
    return listed;
}

} // namespace orvane::minecraft
