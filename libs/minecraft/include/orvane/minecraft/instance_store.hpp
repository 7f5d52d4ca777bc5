// The file side of instances: each instance is a folder under the data folder's `instances`, named by its id, with
// `instance.json` and the game's sub-folders. The database row that lists an instance is kept elsewhere; these
// functions only touch the folder they are given.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/instance_config.hpp>
#include <orvane/minecraft/loader.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

// What a new instance is made from.
struct NewInstance {
    std::string name; // As typed; stored trimmed.
    std::string mc_version;
    std::vector<std::string> jvm_args;
    std::optional<std::string> loader_version; // None for vanilla.
    std::optional<std::string> java_path;
    std::uint32_t memory_mb = 0;
    Loader loader = Loader::Vanilla;
};

struct InstanceFolder {
    std::string id;
    std::filesystem::path dir;
};

// The smallest memory an instance may be given, in megabytes.
inline constexpr std::uint32_t min_instance_memory_mb = 512;
inline constexpr std::uint32_t max_instance_memory_mb = 65'536; // Where the settings' own range ends too.

// The file that holds an instance's configuration, inside its folder.
inline constexpr std::string_view instance_config_file = "instance.json";

// Checks the name, picks a fresh id ("instance" when the name gives no slug) and makes the instance folder with
// its seven sub-folders (mods, resourcepacks, shaderpacks, saves, logs, config, datapacks). InvalidInput from the
// name or id check; AlreadyExists with the folder's path when something is already there; Io naming the folder
// that could not be made (what was made stays). Blocks on the file system; any thread.
[[nodiscard]] Result<InstanceFolder> create_instance_folders(std::filesystem::path const& instances_dir,
                                                             std::string_view name);

// An instance put together in steps (an import) is made under this prefix and its id, which no listing takes for an
// instance, and renamed to its id only once whole.
inline constexpr std::string_view unfinished_instance_prefix = ".unfinished-";

// As create_instance_folders, but the folder is named unfinished_instance_prefix followed by the id.
[[nodiscard]] Result<InstanceFolder> create_unfinished_instance_folders(std::filesystem::path const& instances_dir,
                                                                        std::string_view name);

// Renames a whole unfinished instance folder to its id and returns the new path, in one step that never replaces
// anything: AlreadyExists with that path when something stands there; Io naming the unfinished folder when the
// rename fails (it then stays). Blocks on
// the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> publish_instance_folder(std::filesystem::path const& instances_dir,
                                                                    InstanceFolder const& unfinished);

// Removes every unfinished instance folder under `instances_dir` (a link among them only as a link), for a start at
// which no other process uses the data folder: they are what a process that ended half-way left. What cannot be
// removed is logged and stays. A folder a deletion set aside is never taken for one, though an instance whose id
// begins "unfinished-" is set aside under a name that begins as theirs do. Blocks on the file system.
void remove_unfinished_instance_folders(std::filesystem::path const& instances_dir);

// Checks the version texts and the memory (InvalidInput "instance memory must be at least 512 MB", before any
// folder is made), makes the folder and writes `instance.json` for it: trimmed name, the current time, empty
// notes, no play time, no window size. Returns what was written. Errors of the steps; what was made stays. Blocks
// on the file system; any thread (callers use the blocking pool).
[[nodiscard]] Result<InstanceConfig> create_instance(std::filesystem::path const& instances_dir,
                                                     NewInstance const& instance);

// A new instance put together in steps: its unfinished folder, and the configuration to write into it last.
struct UnfinishedInstance {
    InstanceFolder folder;
    InstanceConfig config;
};

// As create_instance, but the folder is an unfinished one and nothing is written into it: the caller fills it, then
// writes `config` with write_instance_config and publishes the folder with publish_instance_folder.
[[nodiscard]] Result<UnfinishedInstance> create_unfinished_instance(std::filesystem::path const& instances_dir,
                                                                    NewInstance const& instance);

// Reads `instance.json` of an instance folder. Io naming the file when it is missing, unreadable or not UTF-8;
// InvalidInput "{file} is not a valid instance manifest: {reader's text}". Blocks on the file system; any thread.
[[nodiscard]] Result<InstanceConfig> read_instance_config(std::filesystem::path const& instance_dir);

// Replaces `instance.json` of an instance folder (made with its parents when missing) through `instance.json.tmp`
// and a rename, so a reader sees the old file or the new one. Writes in this process take turns, so two writers
// never share the temporary file. Io naming the folder, the temporary file, or `instance.json` when the rename
// fails (the old file then stays). The values are not checked. Blocks on the file system; any thread.
[[nodiscard]] Status write_instance_config(std::filesystem::path const& instance_dir, InstanceConfig const& config);

// Makes the instance folder and mods, resourcepacks, shaderpacks, saves, logs and config where missing (a launch
// needs them; datapacks is left alone). Io naming the first folder that cannot be made. Blocks on the file system.
[[nodiscard]] Status ensure_instance_folders(std::filesystem::path const& instance_dir);

// "logs/launcher-output.log" when that is a regular file in the folder (the launcher's capture of the last
// launch), else "logs/latest.log", which may not exist. Blocks on the file system; any thread.
[[nodiscard]] std::string game_log_relative_path(std::filesystem::path const& instance_dir);

} // namespace orvane::minecraft
