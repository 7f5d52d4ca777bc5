/*
 * Turns a stored row into the Instance given to callers, and works out facts the row does not
 * hold. instance_summary only copies, taking the ready and running flags from its caller; the
 * other two functions supply the link target and the ready flag.
 */
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/instance_summary.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/loader_versions.hpp>

namespace orvane::minecraft {

Instance instance_summary(db::InstanceRow const& row, InstanceFlags flags)
{
    return Instance {
        .id = row.id,
        .name = row.name,
        .mc_version = row.mc_version,
        .loader = row.loader,
        .loader_version = row.loader_version,
        .memory_mb = row.memory_mb,
        .java_path = row.java_path,
        .jvm_args = row.jvm_args,
        .playtime_seconds = row.playtime_seconds,
        .last_played_at = row.last_played_at,
        .created_at = row.created_at,
        .dir = row.dir,
        .notes = row.notes.value_or(std::string()),
        .ready = flags.ready,
        .running = flags.running,
    };
}

std::optional<std::filesystem::path> folder_link_target(std::filesystem::path const& folder)
{
    std::error_code error;
    auto const target = std::filesystem::read_symlink(folder, error);
    // read_symlink also fails for an ordinary folder, so an error here is the usual answer for
    // "not a link".
    if (error)
        return std::nullopt;
    // A relative target starts at the link's parent: "/data/instances/a" leading to "../other"
    // gives "/data/other". An absolute target replaces the parent.
    return (folder.parent_path() / target).lexically_normal();
}

bool instance_ready(core::DataLayout const& layout, db::InstanceRow const& row)
{
    // An unknown loader name is looked up as Vanilla.
    auto const loader = parse_loader(row.loader).value_or(Loader::Vanilla);
    return version_installed(layout, installed_version_id(loader, row.mc_version, row.loader_version));
}

} // namespace orvane::minecraft
