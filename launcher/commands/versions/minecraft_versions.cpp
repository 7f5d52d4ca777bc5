/*
 * Filters the version manifest by release type until the limit is reached, looking up the
 * installed state only for entries it keeps.
 */
#include "commands/versions/version_commands.hpp"

#include "state/accessors.hpp"

#include <orvane/minecraft/installed_versions.hpp>

namespace orvane::launcher {

namespace {

bool listed(std::string const& type, bool include_snapshots)
{
    if (type == "release")
        return true;
    // A type outside these four is left out even when snapshots are asked for.
    return include_snapshots && (type == "snapshot" || type == "old_beta" || type == "old_alpha");
}

} // namespace

CommandResult<std::vector<McVersion>> minecraft_versions(AppState& state, args::MinecraftVersions const& args)
{
    auto manifest = ORVANE_TRY_COMMAND(version_manifest(state));
    auto const include_snapshots = args.include_snapshots.value_or(false);
    auto const limit = args.limit.value_or(default_version_limit);
    std::vector<McVersion> versions;
    for (auto const& summary : manifest.versions) {
        // Counts kept entries, so skipped snapshots do not use up the limit. Tested before adding:
        // a limit of 0 gives an empty list.
        if (versions.size() >= limit)
            break;
        if (!listed(summary.type, include_snapshots))
            continue;
        versions.push_back({ summary.id, summary.type, summary.release_time,
            minecraft::version_installed(state.layout, summary.id) });
    }
    return versions;
}

} // namespace orvane::launcher
