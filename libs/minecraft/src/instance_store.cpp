/*
 * Creates, publishes, reads and clears instance folders on disk. Both ways of creating share the
 * same checks and folder maker: create_instance uses the final folder name and writes the
 * configuration at once, while create_unfinished_instance uses a prefixed name and hands the
 * configuration back unwritten. The caller fills that folder and then calls
 * publish_instance_folder, which renames it to the bare id. A folder that never gets that far
 * keeps its prefix, by which remove_unfinished_instance_folders finds it.
 */
#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/time.hpp>
#include <orvane/core/tree_removal.hpp>
#include <orvane/core/utf8.hpp>
#include <orvane/minecraft/instance_names.hpp>
#include <orvane/minecraft/instance_store.hpp>

#include <fmt/format.h>

#include <array>
#include <vector>

namespace orvane::minecraft {

namespace fs = std::filesystem;
using core::CoreError;

namespace {

constexpr std::array<std::string_view, 7> instance_subfolders {
    "mods", "resourcepacks", "shaderpacks", "saves", "logs", "config", "datapacks",
};
// What a launch needs; datapacks belong inside worlds and are only made for new instances.
constexpr std::array<std::string_view, 6> launch_subfolders {
    "mods", "resourcepacks", "shaderpacks", "saves", "logs", "config",
};

// The name and id are checked before the disk is touched. The returned id never includes the
// prefix, while the returned path does: publishing depends on that difference to work out the
// final name.
Result<InstanceFolder> make_instance_folders(fs::path const& instances_dir, std::string_view name,
                                             std::string_view folder_prefix)
{
    ORVANE_TRY(check_instance_name(name));
    auto id = new_slug_id(name, "instance");
    ORVANE_TRY(core::validate_identifier(id, "instance id"));
    ORVANE_TRY(core::create_folders(instances_dir));

    // create_directory reports an existing entry instead of reusing it, so two creations that drew the same id
    // cannot both take the folder.
    auto dir = instances_dir / fmt::format("{}{}", folder_prefix, id);
    std::error_code error;
    // symlink_status does not follow links, so even a dangling link counts as taken.
    // create_directory returns false without an error when the folder already exists, which is why
    // an empty error below means already_exists rather than an I/O failure.
    if (fs::exists(fs::symlink_status(dir, error)) || !fs::create_directory(dir, error)) {
        if (error)
            return fail(CoreError::io(dir, error));
        return fail(CoreError::already_exists(dir.string()));
    }
    for (auto const subfolder : instance_subfolders)
        ORVANE_TRY(core::create_folders(dir / subfolder));
    return InstanceFolder { std::move(id), std::move(dir) };
}

// Covers what make_instance_folders does not: the name is left to that function. Both memory
// bounds are inclusive, and a missing loader version is accepted.
Status check_new_instance(NewInstance const& instance)
{
    ORVANE_TRY(check_version_text(instance.mc_version, "Minecraft version"));
    if (instance.loader_version)
        ORVANE_TRY(check_version_text(*instance.loader_version, "loader version"));
    if (instance.memory_mb < min_instance_memory_mb)
        return fail(CoreError::invalid_input(
            fmt::format("instance memory must be at least {} MB", min_instance_memory_mb)));
    if (instance.memory_mb > max_instance_memory_mb)
        return fail(CoreError::invalid_input(
            fmt::format("instance memory must be at most {} MB", max_instance_memory_mb)));
    return {};
}

// Stores the trimmed name, the same text check_instance_name judged: "  My Pack " is kept as "My
// Pack".
InstanceConfig new_instance_config(NewInstance const& instance, std::string id)
{
    return InstanceConfig {
        .id = std::move(id),
        .name = std::string(core::trim_unicode_whitespace(instance.name)),
        .mc_version = instance.mc_version,
        .loader = instance.loader,
        .loader_version = instance.loader_version,
        .memory_mb = instance.memory_mb,
        .java_path = instance.java_path,
        .jvm_args = instance.jvm_args,
        .created_at = core::now_rfc3339(),
        .notes = {},
        .playtime_seconds = 0,
        .width = std::nullopt,
        .height = std::nullopt,
    };
}

} // namespace

Result<InstanceFolder> create_instance_folders(fs::path const& instances_dir, std::string_view name)
{
    return make_instance_folders(instances_dir, name, "");
}

Result<InstanceFolder> create_unfinished_instance_folders(fs::path const& instances_dir, std::string_view name)
{
    return make_instance_folders(instances_dir, name, unfinished_instance_prefix);
}

// Once the rename succeeds unfinished.dir no longer exists, so callers must go on with the
// returned path.
Result<fs::path> publish_instance_folder(fs::path const& instances_dir, InstanceFolder const& unfinished)
{
    auto target = instances_dir / unfinished.id;
    // The id is fresh, yet a creation elsewhere may have drawn it meanwhile; a plain rename would take its empty
    // folder.
    ORVANE_TRY(core::rename_no_replace(unfinished.dir, target));
    return target;
}

// Must not run while an instance is being created: a folder still being filled carries the same
// prefix as a leftover and would be removed.
void remove_unfinished_instance_folders(fs::path const& instances_dir)
{
    // Paths are collected first and removed afterwards, because it is unspecified whether a
    // directory iterator notices entries deleted during the walk.
    std::vector<fs::path> unfinished;
    std::error_code error;
    // A missing folder or a failed step just ends the walk; whatever was found until then is still
    // removed.
    for (fs::directory_iterator it(instances_dir, error), end; !error && it != end; it.increment(error)) {
        auto const name = it->path().filename().string();
        if (name.starts_with(unfinished_instance_prefix) && !core::is_set_aside_for_backup(name))
            unfinished.push_back(it->path());
    }
    for (auto const& folder : unfinished) {
        // A link in it, or in its place, goes as a link, never what it leads to.
        if (auto const removed = core::remove_tree(folder); !removed)
            ORVANE_LOG_WARN("orvane_minecraft::instances", "could not remove an unfinished instance",
                            { { "path", folder.string() }, { "error", removed.error().message() } });
    }
}

Result<InstanceConfig> create_instance(fs::path const& instances_dir, NewInstance const& instance)
{
    ORVANE_TRY(check_new_instance(instance));
    auto folder = ORVANE_TRY(create_instance_folders(instances_dir, instance.name));
    // Only the id is moved out; folder.dir stays valid for the write below.
    auto config = new_instance_config(instance, std::move(folder.id));
    ORVANE_TRY(write_instance_config(folder.dir, config));
    return config;
}

Result<UnfinishedInstance> create_unfinished_instance(fs::path const& instances_dir, NewInstance const& instance)
{
    ORVANE_TRY(check_new_instance(instance));
    auto folder = ORVANE_TRY(create_unfinished_instance_folders(instances_dir, instance.name));
    // The id is copied here, not moved, since the folder is returned with it and publishing needs
    // it.
    auto config = new_instance_config(instance, folder.id);
    return UnfinishedInstance { std::move(folder), std::move(config) };
}

Result<InstanceConfig> read_instance_config(fs::path const& instance_dir)
{
    auto const file = instance_dir / instance_config_file;
    auto bytes = ORVANE_TRY(core::read_document_file(file));
    // Tested before parsing, so a wrong encoding is reported as an I/O error that names the file.
    if (!core::is_valid_utf8(bytes))
        return fail(CoreError::io(file, std::make_error_code(std::errc::illegal_byte_sequence)));
    // The parser knows only the bytes, so its error is wrapped again to add the path.
    auto config = parse_instance_config(bytes);
    if (!config)
        return fail(CoreError::invalid_input(
            fmt::format("{} is not a valid instance manifest: {}", file.string(), config.error().text())));
    return std::move(*config);
}

Status write_instance_config(fs::path const& instance_dir, InstanceConfig const& config)
{
    ORVANE_TRY(core::create_folders(instance_dir));
    // The inner call is the one-argument overload that returns JSON text, so this does not
    // recurse.
    return core::replace_file(instance_dir / instance_config_file, write_instance_config(config));
}

Status ensure_instance_folders(fs::path const& instance_dir)
{
    ORVANE_TRY(core::create_folders(instance_dir));
    for (auto const subfolder : launch_subfolders) {
        auto const folder = ORVANE_TRY(core::safe_join(instance_dir, subfolder));
        ORVANE_TRY(core::create_folders(folder));
    }
    return {};
}

// Prefers the launcher's captured output when that is a regular file; a failed check counts as
// absent. The fallback is returned without looking for it, so callers must cope with a file that
// does not exist. The path is relative to the instance folder.
std::string game_log_relative_path(fs::path const& instance_dir)
{
    constexpr std::string_view launcher_output = "logs/launcher-output.log";
    std::error_code error;
    if (fs::is_regular_file(instance_dir / launcher_output, error))
        return std::string(launcher_output);
    return "logs/latest.log";
}

} // namespace orvane::minecraft
