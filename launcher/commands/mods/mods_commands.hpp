// The content commands: catalogue searches, the installed files of an instance (list, enable, disable, remove,
// add from disk), installs from the catalogue with their dependencies, and the update check.
// register_mods_commands is the face; the bodies and the operations behind them are declared here so each can
// live in a file of its own.
#pragma once

#include "bridge/args/modpacks.hpp"
#include "bridge/args/mods.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/archive_summary.hpp"
#include "bridge/records/mods.hpp"
#include "state/app_state.hpp"

#include <orvane/core/error.hpp>
#include <orvane/db/instances.hpp>
#include <orvane/mods/catalogue.hpp>
#include <orvane/mods/content.hpp>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// Registers mods_search, modpacks_search, mods_list, mod_toggle, mod_remove, mods_add_local, mods_install,
// mods_check_updates, modpack_inspect, modpack_import, modpack_import_archive, modpack_install and
// modpack_export. The bodies keep `state` alive. A body that changes an instance's content holds its claim
// throughout (state/thing_claims.hpp). Call before the first dispatch.
void register_mods_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state);

// The kind argument of a content command, or its invalid_input command error.
[[nodiscard]] CommandResult<mods::ContentKind> content_kind_arg(std::string_view kind);

// One page of 20 hits. With a non-blank instance id, the instance's game version and loader filter the search
// (not_found and no request for an unknown instance); otherwise the cleaned arguments do. Blocks on the network.
[[nodiscard]] CommandResult<SearchPage> mods_search(AppState& state, args::ModsSearch const& args);
[[nodiscard]] CommandResult<SearchPage> modpacks_search(AppState& state, args::ModpacksSearch const& args);

// Every content file of the four folders, merged with the instance's rows, by kind then file name.
[[nodiscard]] Result<std::vector<InstalledMod>> list_content_files(AppState& state, db::InstanceRow const& instance);
// Moves the file into `backups/mods/<instance id>` under a time-stamped name no earlier backup holds; the path.
using UtcClock = std::function<std::chrono::system_clock::time_point()>;
[[nodiscard]] Result<std::filesystem::path> remove_content_file(AppState& state, db::InstanceRow const& instance,
                                                                mods::ContentKind kind, std::string_view file_name,
                                                                UtcClock const& now);
// Copies files from the user's disk into the kind's folder; files already there are reported in `skipped`.
[[nodiscard]] Result<ModInstallReport> add_local_content(AppState& state, db::InstanceRow const& instance,
                                                         mods::ContentKind kind,
                                                         std::vector<std::string> const& paths);

// Installs the first fitting version of a project and, unless told not to, its required dependencies, deepest
// first, each checked against its published digest; mods:progress events as it goes. "delete_under_way" while a
// delete of the instance runs in any process. Blocks on the network.
[[nodiscard]] CommandResult<ModInstallReport> mods_install(AppState& state, EventEmitter& events,
                                                           args::ModsInstall const& args);

// The catalogue files of an instance (at most 50) not at the first version the catalogue lists for it. A
// project whose lookup fails is left out with a warning. Blocks on the network.
[[nodiscard]] CommandResult<std::vector<ModUpdate>> mods_check_updates(AppState& state,
                                                                       args::ModsCheckUpdates const& args);

// What a pack archive holds, read and checked but nothing written.
[[nodiscard]] CommandResult<ModpackInspection> modpack_inspect(AppState& state, args::ModpackInspect const& args);
// A pack archive, a plain zip, or a catalogue pack as a new instance: the overrides copied, the listed files
// fetched with their digests checked, then the rows in one transaction. A failure leaves no instance behind.
// mods:progress events as it goes. Blocks on the file system and the network.
[[nodiscard]] CommandResult<ModpackResult> modpack_import(AppState& state, EventEmitter& events,
                                                         args::ModpackImport const& args);
[[nodiscard]] CommandResult<ModpackResult> modpack_import_archive(AppState& state, EventEmitter& events,
                                                                  args::ModpackImportArchive const& args);
[[nodiscard]] CommandResult<ModpackResult> modpack_install(AppState& state, EventEmitter& events,
                                                           args::ModpackInstall const& args);

// The instance as a pack in the launcher's format: enabled catalogue files as references by their recorded ids,
// other content files, options.txt, servers.dat and the files below config and defaultconfigs as overrides.
// Blocks on the file system.
[[nodiscard]] CommandResult<ArchiveSummary> modpack_export(AppState& state, args::ModpackExport const& args);

// The catalogue's root, from the service endpoints.
[[nodiscard]] inline std::string_view catalogue_base(AppState const& state)
{
    return state.endpoints.modrinth;
}

} // namespace orvane::launcher
