/*
 * Builds the database row for an instance from its configuration without storing it. The folder is
 * derived from the id, so an id the layout refuses gives an error and no row.
 */
#include <orvane/minecraft/instance_rows.hpp>

#include <orvane/core/time.hpp>

namespace orvane::minecraft {

Result<db::InstanceRow> new_instance_row(core::DataLayout const& layout, InstanceConfig const& config,
                                         std::optional<std::string> notes)
{
    auto const dir = ORVANE_TRY(layout.instance_dir(config.id));
    auto const now = core::now_rfc3339();
    // The file's own time, so the row and the file agree however late the row is written.
    auto created_at = config.created_at.empty() ? now : config.created_at;
    // The row starts as unplayed even if the configuration carries a playtime; a caller restoring
    // an instance copies that itself. Notes come from the argument, not from config.notes.
    return db::InstanceRow {
        .id = config.id,
        .name = config.name,
        .mc_version = config.mc_version,
        .loader = std::string(loader_name(config.loader)),
        .loader_version = config.loader_version,
        .dir = dir.string(),
        .memory_mb = config.memory_mb,
        .java_path = config.java_path,
        .jvm_args = config.jvm_args,
        .icon = std::nullopt,
        .notes = std::move(notes),
        .created_at = std::move(created_at),
        .updated_at = now,
        .last_played_at = std::nullopt,
        .playtime_seconds = 0,
    };
}

} // namespace orvane::minecraft
