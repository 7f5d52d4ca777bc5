/*
 * Exports, inspects and imports instance archives. The archive work runs through
 * run_blocking_command, while the database steps stay on the calling thread. Export finds the row
 * and its folder before packing and adds an activity row only on success. Import unpacks first and
 * records the instance afterwards, so a failed unpack records nothing.
 */
#include "bridge/identity.hpp"
#include "commands/blocking_command.hpp"
#include "commands/instances/instance_commands.hpp"
#include "state/instance_context.hpp"

#include <orvane/core/time.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <filesystem>
#include <utility>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

} // namespace

CommandResult<ArchiveSummary> instance_export(AppState& state, args::InstanceExport const& args)
{
    auto row = ORVANE_TRY_COMMAND(state.db.get_instance(args.id));
    fs::path const dir = row.dir;
    std::error_code error;
    // With the error_code overload a folder that cannot be examined gives false instead of
    // throwing, so it is answered as missing too.
    if (!fs::is_directory(dir, error))
        return tl::unexpected(command_error_msg("instance_missing", fmt::format("the instance folder is missing: {}", row.dir)));
    if (core::is_blank(args.dest_path))
        return tl::unexpected(command_error("invalid_path", "choose where to save the archive"));
    auto exported = run_blocking_command(state, "export_failed", [dir, dest = args.dest_path] {
        return minecraft::export_instance_archive(dir, dest, launcher_version);
    });
    if (!exported)
        return tl::unexpected(std::move(exported).error());
    state.db.insert_activity(core::now_rfc3339(), "info", "instance",
                             fmt::format("exported instance {} ({} files)", row.name, exported->files),
                             exported->path);
    return std::move(*exported);
}

CommandResult<minecraft::ArchiveManifest> instance_archive_inspect(AppState& state,
                                                                   args::InstanceArchiveInspect const& args)
{
    return run_blocking_command(state, "inspect_failed", [path = args.path] {
        return minecraft::inspect_instance_archive(path);
    });
}

CommandResult<minecraft::Instance> instance_import(AppState& state, args::InstanceImport const& args)
{
    std::error_code error;
    // Unlike the Bedrock check, this follows links, so a link to an archive is accepted; a folder
    // is answered as not_found.
    if (!fs::is_regular_file(args.path, error))
        return tl::unexpected(command_error_msg("not_found", fmt::format("no archive at {}", args.path)));
    // A blank name becomes nullopt, so "  " imports just as if no name had been given. Other names
    // are passed on untrimmed.
    auto name = args.name && !core::is_blank(*args.name) ? args.name : std::nullopt;
    // The path, the instances folder and the name are captured by value, so the job does not read
    // `args` or the state's layout.
    auto imported = run_blocking_command(
        state, "import_failed", [path = args.path, instances = state.layout.instances_dir(), name = std::move(name)] {
            return minecraft::import_instance_archive(path, instances, name);
        });
    if (!imported)
        return tl::unexpected(std::move(imported).error());
    return ORVANE_TRY_COMMAND(minecraft::record_imported_instance(instance_context(state), *imported));
}

} // namespace orvane::launcher
