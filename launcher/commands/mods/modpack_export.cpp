/*
 * Writes an instance out as a modpack archive. export_pack reads the instance and its content
 * listing, plan_export sorts the files into catalogue entries and overrides, and the archive
 * writer receives that plan with the instance's folder. Planning and writing both go through
 * run_blocking, one after the other, as the second needs the first one's result. The activity log
 * and the summary take their counts from the same plan.
 */
#include "commands/mods/mods_commands.hpp"
#include "bridge/outcome_error.hpp"
#include "state/blocking_work.hpp"

#include <orvane/core/digest.hpp>
#include <orvane/core/error.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/mods/modpack.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;
using core::CoreError;

struct ExportPlan {
    mods::Modpack pack;
    std::size_t catalogue_files = 0;
};

// A file counts as the catalogue's only when its row names both the project and the version it came from.
bool from_catalogue(InstalledMod const& file)
{
    return file.project_id && file.version_id;
}

// Builds the pack's description from the instance, then its contents. Paths are relative to the
// instance's folder and use forward slashes, such as "mods/a.jar".
ExportPlan plan_export(db::InstanceRow const& instance, std::vector<InstalledMod> const& content)
{
    fs::path const dir = instance.dir;
    ExportPlan plan;
    auto& pack = plan.pack;
    pack.format = 1;
    pack.name = instance.name;
    pack.summary = fmt::format("{} · Minecraft {} · {}", instance.name, instance.mc_version, instance.loader);
    pack.mc_version = instance.mc_version;
    pack.loader = instance.loader;
    pack.loader_version = instance.loader_version;
    pack.source = "orvane";
    for (auto const& file : content) {
        // A disabled file, or a row whose file is gone, does not go into the pack.
        if (!file.present || !file.enabled)
            continue;
        auto const kind = mods::parse_content_kind(file.kind);
        if (!kind)
            continue;
        auto path = fmt::format("{}/{}", mods::content_folder_name(*kind), file.filename);
        // Without both ids the file cannot be named as a catalogue version, so it is listed among
        // the overrides by its path.
        if (!from_catalogue(file)) {
            pack.overrides.push_back(std::move(path));
            continue;
        }
        auto sha1 = file.sha1;
        // Rows may lack a SHA-1, so it is computed from the file now. If that fails, the entry
        // goes in without one.
        if (!sha1) {
            if (auto computed = core::sha1_file_hex(dir / path))
                sha1 = std::move(*computed);
        }
        pack.files.push_back(mods::PackFile { .path = std::move(path), .sha1 = std::move(sha1), .url = std::nullopt,
                                              .project_id = file.project_id, .version_id = file.version_id,
                                              .size = file.size });
    }
    plan.catalogue_files = pack.files.size();
    for (auto const* name : { "options.txt", "servers.dat" }) {
        std::error_code error;
        // The status is that of the name itself, so a link called "options.txt" is not taken as a
        // regular file and stays out.
        if (fs::is_regular_file(fs::symlink_status(dir / name, error)))
            pack.overrides.emplace_back(name);
    }
    mods::collect_override_paths(dir / "config", dir, pack.overrides);
    mods::collect_override_paths(dir / "defaultconfigs", dir, pack.overrides);
    return plan;
}

Result<ArchiveSummary> export_pack(AppState& state, args::ModpackExport const& args)
{
    if (core::is_blank(args.path))
        return fail(CoreError::invalid_input("choose where to save the pack"));
    auto const instance = ORVANE_TRY(state.db.get_instance(args.instance_id));
    // Before the content folders are listed: a dead disk mounted in one would never answer.
    ORVANE_TRY(core::refuse_mounts_below(instance.dir));
    auto const content = ORVANE_TRY(list_content_files(state, instance));
    // The lambda holds its own copies of the instance and the listing, so the work does not lean
    // on this function's locals.
    auto plan = ORVANE_TRY(run_blocking(state, "read the instance", [instance, content]() -> Result<ExportPlan> {
        return plan_export(instance, content);
    }));
    // The pack is copied, not moved, into the work, because its counts are still needed for the
    // log and the summary below.
    auto const bytes = ORVANE_TRY(run_blocking(
        state, "write the pack", [dest = fs::path(args.path), pack = plan.pack, dir = fs::path(instance.dir)] {
            return mods::write_modpack_archive(dest, pack, dir);
        }));
    auto const& pack = plan.pack;
    state.db.log_activity("info", "modpack", fmt::format("exported {} as a modpack", instance.name),
                          fmt::format("{} files, {} overrides", plan.catalogue_files, pack.overrides.size()));
    // The count covers both groups: 12 catalogue files and 3 overrides give 15.
    return ArchiveSummary { args.path, pack.files.size() + pack.overrides.size(), bytes };
}

} // namespace

CommandResult<ArchiveSummary> modpack_export(AppState& state, args::ModpackExport const& args)
{
    return ORVANE_TRY_COMMAND(export_pack(state, args));
}

} // namespace orvane::launcher
