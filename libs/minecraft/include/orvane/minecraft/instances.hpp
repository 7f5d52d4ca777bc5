// The instance operations behind the front end's instance commands. Each keeps the two stores of an instance in
// step: its database row (what lists and finds it) and its folder with instance.json (what the game uses).
// Creation and duplication write the folder first and the row second, an update instance.json first and the row
// second; a failure in between leaves a folder without a row, which nothing lists. A deletion sets the folder
// aside, copies it when backups lie on another disk, removes the row, then moves or removes what was set aside.
//
// All of them block on the file system and the database; call them from the blocking pool. Database failures are
// `Database`; an id without a row is NotFound "instance {id}".
#pragma once

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/instance_claims.hpp>
#include <orvane/minecraft/instance_archive.hpp>
#include <orvane/minecraft/instance_config.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/instance_summary.hpp>
#include <orvane/minecraft/refusal.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::db {
class Database;
} // namespace orvane::db

namespace orvane::minecraft {

// Answers whether a game of the instance runs now; the launcher tests its table of running games under its lock.
using RunningTest = std::function<bool(std::string_view instance_id)>;

// What the operations work on; all three live as long as the application.
struct InstanceContext {
    core::DataLayout const& layout;
    db::Database& database;
    InstanceClaims& claims;
};

struct CreatedInstance {
    Instance instance;
    bool needs_install = false; // The game version is not installed yet.
    friend bool operator==(CreatedInstance const&, CreatedInstance const&) = default;
};

struct InstanceChanges {
    std::string name; // Stored as given.
    std::uint32_t memory_mb = 0;
    std::optional<std::string> java_path;
    std::vector<std::string> jvm_args;
    std::optional<std::string> notes;
};

enum class DeleteFiles : std::uint8_t { No, Yes };

struct RemovedInstance {
    std::optional<std::string> backup_path; // None when no files were moved.
    friend bool operator==(RemovedInstance const&, RemovedInstance const&) = default;
};

// Every instance, played ones most recently played first, then the others newest first.
[[nodiscard]] Result<std::vector<Instance>> list_instance_summaries(InstanceContext const& context,
                                                                    RunningTest const& running);

// create_instance under the instances folder, then the row (notes none, no play time) and the activity entry
// "created instance {name} ({version})". The errors of create_instance (name, version texts, memory, folder), and
// the database's; a row that cannot be written (the database held by another program past its busy timeout) takes
// the new folder away again.
[[nodiscard]] Result<CreatedInstance> add_instance(InstanceContext const& context, NewInstance const& instance);

// Checks the name, the JVM arguments, the memory (InvalidInput "memory must be at least 512 MB", "memory must be
// at most 65536 MB") and the notes (InvalidInput "notes must be at most 16384 bytes") before
// anything is written, rewrites instance.json when the folder has a readable one (a missing or unreadable file is
// skipped), then the row; another program's update of the instance comes wholly before or after, so the file and
// the row agree. Refusal "instance_busy" while another change or a launch holds the instance.
[[nodiscard]] Outcome<Instance> update_instance(InstanceContext const& context, std::string_view id,
                                                InstanceChanges const& changes, RunningTest const& running);

// Makes the changes from the stored settings while the instance is claimed, so nothing changes in between: the
// edit gets them as they are and changes some, or refuses with its failure. Then as update_instance. The edit,
// the file and the row are one database write (Database::change_instance), so the edit must not use the database.
using InstanceEdit = std::function<Status(InstanceChanges& changes)>;
[[nodiscard]] Outcome<Instance> update_instance(InstanceContext const& context, std::string_view id,
                                                InstanceEdit const& edit, RunningTest const& running);

// A new instance with the source's settings named "<first 53 characters> (copy)", notes "Copy of {name}", and
// copies of its mods, resourcepacks, shaderpacks, saves and config folders. A failure after the new folder was
// made removes it again. Refusal "instance_busy" as above.
[[nodiscard]] Outcome<Instance> duplicate_instance(InstanceContext const& context, std::string_view id);

// The row of an instance import_instance_archive made (notes "Imported from {manifest name}" when its own are
// blank; no Java path, no JVM arguments), then the activity entry "imported instance {name} ({files} files)".
// A database failure leaves the folder in place. Returns its summary, not running.
[[nodiscard]] Result<Instance> record_imported_instance(InstanceContext const& context,
                                                        ImportedInstance const& imported);
// The instance's instance.json. Io for a missing or unreadable file, InvalidInput for an invalid one.
[[nodiscard]] Result<InstanceConfig> instance_configuration(InstanceContext const& context, std::string_view id);

// Lists again, after the database was replaced by a fresh one, every folder under the instances folder whose
// instance.json reads and names that folder: its row is made from the file (the file's creation time and play
// time kept). Links and unreadable folders are passed over. Returns how many were listed. Io for the instances
// folder; Database for a row that cannot be written. Blocks on the file system and the database.
[[nodiscard]] Result<std::size_t> relist_instance_folders(core::DataLayout const& layout, db::Database& database);

// Refusal "instance_running" "close the game before deleting this instance" while its game runs, or
// "instance_busy". With DeleteFiles::Yes and an existing folder (a link to one counts), moves it to a fresh backup
// folder backups/instances/<sanitize_folder_name(name)>-<YYYYMMDDTHHMMSS of `now`, UTC> with the row's removal as
// the move's point of no return (core::move_to_backup_folder, so "-2", "-3", ... when taken, across file systems,
// and a link moved as a link: nothing where it leads is touched); otherwise removes the row. The database drops
// its mods, and "deleted instance {name}" is logged with the backup path. A move that fails before the row goes
// keeps the row and the folder and leaves nothing under backups; a kill at any moment leaves the instance listed
// and whole, or unlisted with one whole backup, once finish_instance_deletions has run. PathTraversal when the row
// names a folder that is not right in `instances`. `seams` are for tests.
[[nodiscard]] Outcome<RemovedInstance> remove_instance(InstanceContext const& context, std::string_view id,
                                                       DeleteFiles delete_files, RunningTest const& running,
                                                       std::chrono::system_clock::time_point now
                                                       = std::chrono::system_clock::now(),
                                                       core::BackupMoveSeams const& seams = {});

// Settles the deletions a kill cut short (core::finish_backup_moves over `instances`): of those this data folder
// recorded and no running process holds, an instance still listed gets its folder back; an unlisted one goes on
// into the backup its deletion chose. Failures are logged. Blocks on the file system and the database.
void finish_instance_deletions(core::DataLayout const& layout, db::Database& database);

// game_log_tail of the instance's folder.
[[nodiscard]] Result<std::string> read_instance_log_tail(InstanceContext const& context, std::string_view id,
                                                         std::optional<std::uint64_t> lines);

} // namespace orvane::minecraft

namespace orvane::json {

template <>
struct Codec<minecraft::CreatedInstance> : RecordCodec<minecraft::CreatedInstance> {
    static constexpr std::string_view name = "CreatedInstance";
    static constexpr auto fields = std::tuple {
        required("instance", &minecraft::CreatedInstance::instance),
        required("needsInstall", &minecraft::CreatedInstance::needs_install),
    };
};

template <>
struct Codec<minecraft::RemovedInstance> : RecordCodec<minecraft::RemovedInstance> {
    static constexpr std::string_view name = "RemovedInstance";
    static constexpr auto fields = std::tuple {
        optional("backupPath", &minecraft::RemovedInstance::backup_path),
    };
};

} // namespace orvane::json
