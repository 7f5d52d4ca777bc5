// Where the launcher keeps its files, and the checks that keep names coming from users, archives and catalogues
// inside the folders the launcher manages.
#pragma once

#include <orvane/core/error.hpp>
#include <orvane/core/result.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

// The per-user data folder and the fixed paths inside it. The getters are pure and touch nothing on disk.
struct DataLayout {
    std::filesystem::path root;

    [[nodiscard]] std::filesystem::path database_path() const;
    [[nodiscard]] std::filesystem::path libraries_dir() const;
    [[nodiscard]] std::filesystem::path assets_dir() const;
    [[nodiscard]] std::filesystem::path asset_objects_dir() const;
    [[nodiscard]] std::filesystem::path asset_indexes_dir() const;
    [[nodiscard]] std::filesystem::path versions_dir() const;
    [[nodiscard]] std::filesystem::path instances_dir() const;
    [[nodiscard]] std::filesystem::path servers_dir() const;
    [[nodiscard]] std::filesystem::path java_dir() const;
    [[nodiscard]] std::filesystem::path logs_dir() const;
    [[nodiscard]] std::filesystem::path backups_dir() const;
    [[nodiscard]] std::filesystem::path cache_dir() const;
    // Where a move into backups records itself while it runs (beside the database, whose rows it changes).
    [[nodiscard]] std::filesystem::path move_records_dir() const;
    // Where the claims on one instance or server that every process sees keep their lock files.
    [[nodiscard]] std::filesystem::path claims_dir() const;
    // Where each running game or server has the record of the process its run started: apart from the claims, so
    // that removing those leaves the run known.
    [[nodiscard]] std::filesystem::path runs_dir() const;

    // The folder of one instance. InvalidInput (from validate_identifier, label "instance id") for a bad id.
    [[nodiscard]] Result<std::filesystem::path> instance_dir(std::string_view id) const;
};

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string const& name)>;

// The EnvironmentLookup of this process's own environment. Any thread.
[[nodiscard]] std::optional<std::string> process_environment(std::string const& name);

// The per-user folder every program keeps its data folder in: `LOCALAPPDATA`, else `XDG_DATA_HOME`, else
// `$HOME/.local/share`; empty or relative values count as unset. Nothing when none is usable. Examines nothing
// on disk.
[[nodiscard]] std::optional<std::filesystem::path> find_local_data_base(EnvironmentLookup const& environment);

// Locates the data folder from the process environment: `LOCALAPPDATA`, else `XDG_DATA_HOME`, else
// `$HOME/.local/share`, followed by "OrvaneLauncher". Empty or relative values count as unset, so the data
// folder never depends on the working directory. Other when none is usable. Examines nothing on disk.
[[nodiscard]] Result<DataLayout> resolve_data_root();
// The same rule over a given environment, so callers (and tests) need not change the process's own.
[[nodiscard]] Result<DataLayout> resolve_data_root(EnvironmentLookup const& environment);

// Creates the root and its thirteen fixed folders, in a fixed order, with missing parents; existing folders are
// fine. The root and `db` hold what every start needs: Io with the first of them that cannot be made. Any other
// folder that cannot be made (a file or a dangling link stands there) is passed over and returned as its Io error,
// so the launcher still starts and only what needs that folder fails, naming it. Blocks on the file system.
[[nodiscard]] Result<std::vector<CoreError>> ensure_data_dirs(DataLayout const& layout);

// Links at the data folder. A link the player placed at one of the data folder's own folders (the data folder
// itself, `instances`, `backups` and every folder below it, `servers`, `minecraft` with `versions`, `libraries` and
// `assets`, `java`) is the player's choice, such as backups kept on another disk, and is followed. What comes from
// outside (archive and pack entries, a world being packed, a download's `.part`, what an installer leaves in a
// version folder) is never read or written through a link: each of those is opened without following one.
//
// Called with each folder create_own_folders made, right after it made it; a failure stops it and is returned.
using FolderMade = std::function<Status(std::filesystem::path const& made)>;

// Makes `folder`, one of the data folder's own folders or a folder the launcher keeps below one, with its missing
// parents from the data folder down, following the player's links on the way; `made` (may be empty) hears of each
// one it made below the data folder. PathTraversal when `folder` is not below the data folder; Io naming the first
// folder on the way that cannot be made or is no folder (a file, a dangling link). Blocks on the file system.
[[nodiscard]] Status create_own_folders(DataLayout const& layout, std::filesystem::path const& folder,
                                        FolderMade const& made = {});

// Joins `relative` under `base`, lexically: `/` and `\` both separate, `.` is skipped. PathTraversal (carrying
// `relative` as given) for a `..` component, a leading separator, or a drive, UNC, device or verbatim prefix as
// Windows reads them; InvalidInput for an empty text or a NUL byte. Nothing on disk is consulted. Pure; any thread.
[[nodiscard]] Result<std::filesystem::path> safe_join(std::filesystem::path const& base, std::string_view relative);

// True when `path` begins with `dir`, compared whole component by component, and no component of `path` is `..`.
// Lexical; links are not resolved. Pure; any thread.
[[nodiscard]] bool is_inside_dir(std::filesystem::path const& dir, std::filesystem::path const& path);

// True when `path` lies inside `dir` as is_inside_dir says and is not `dir` itself: a folder that may be moved or
// removed as a whole. Lexical; links are not resolved. Pure; any thread.
[[nodiscard]] bool is_below_dir(std::filesystem::path const& dir, std::filesystem::path const& path);

// Accepts 1 to 64 bytes of ASCII letters, digits, `-`, `_` and `.`, not starting with `.`. InvalidInput whose text
// begins with `label` ("instance id", "server id", "account id") otherwise.
[[nodiscard]] Status validate_identifier(std::string_view value, std::string_view label);

// Turns a display name into a single folder name: Unicode letters and digits, space, `(`, `)`, `-`, `.` and `_`
// are kept, anything else becomes `_`; blanks and dots are trimmed from the ends; at most 80 characters (and
// never more bytes than a Linux file name may have); "unnamed" when nothing is left. Pure; any thread.
[[nodiscard]] std::string sanitize_folder_name(std::string_view display_name);

} // namespace orvane::core
