/*
 * Asks the catalogue, one recorded file after another, which version now fits the instance and
 * lists the files whose recorded version is a different one. It changes nothing on disk or in the
 * table. A row that cannot be checked is passed over, so one failing project does not cost the
 * caller the other results.
 */
#include "commands/mods/mods_commands.hpp"

#include <orvane/core/log.hpp>
#include <orvane/mods/dependencies.hpp>
#include <orvane/mods/search_filters.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

// One catalogue call per checked row keeps a check of a large instance within the catalogue's rate limits.
constexpr std::size_t max_checked_rows = 50;

} // namespace

CommandResult<std::vector<ModUpdate>> mods_check_updates(AppState& state, args::ModsCheckUpdates const& args)
{
    auto instance = ORVANE_TRY_COMMAND(state.db.get_instance(args.instance_id));
    auto rows = ORVANE_TRY_COMMAND(state.db.list_mods(instance.id));
    // Rows without a project are dropped before the cap, so local files do not use up its places:
    // of 70 rows with 30 local ones, the remaining 40 are all checked.
    std::erase_if(rows, [](db::ModRow const& row) { return !row.project_id; });
    if (rows.size() > max_checked_rows)
        rows.resize(max_checked_rows);

    StopRequest const stop(state.exit.get_token());
    std::vector<ModUpdate> updates;
    for (auto const& row : rows) {
        auto const kind = mods::parse_content_kind(row.kind);
        if (!kind)
            continue;
        // The loader narrows the search for mods only; other kinds are looked up by game version
        // alone.
        auto const loader = *kind == mods::ContentKind::Mod ? std::optional<std::string_view>(instance.loader)
                                                            : std::nullopt;
        auto const versions = mods::fetch_project_versions(state.http_client, catalogue_base(state), *row.project_id,
                                                           loader, instance.mc_version, stop.token());
        if (!versions) {
            ORVANE_LOG_WARN("orvane::mods",
                            fmt::format("update check failed for {}: {}", *row.project_id, versions.error().message()));
            continue;
        }
        auto const latest = mods::first_compatible(*versions, instance.mc_version, loader);
        if (!latest)
            continue;
        // Ids are compared for difference, not for age. A row with a project but no version id is
        // reported as well.
        if (!row.version_id || *row.version_id != latest->id)
            updates.push_back({ row.filename, *row.project_id, row.version_number, latest->version_number });
    }
    return updates;
}

} // namespace orvane::launcher
