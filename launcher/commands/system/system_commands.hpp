// The system, settings, activity and folder commands: what the boot screen, the home page and the settings page
// ask of the launcher itself. register_system_commands is the face; the bodies are declared here so each can
// live in a file of its own.
#pragma once

#include "bridge/args/system.hpp"
#include "bridge/dispatcher.hpp"
#include "commands/system/folder_opener.hpp"
#include "bridge/records/settings.hpp"
#include "bridge/records/system.hpp"
#include "state/app_state.hpp"

#include <orvane/db/activity.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane::launcher {

// Registers system_info, settings_get, settings_save, activity_recent, java_install and open_folder. The bodies
// keep `state` and `opener` alive. Call while building the application, before the first dispatch.
void register_system_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                              std::shared_ptr<FolderOpener> opener);

// What the launcher knows of itself and the machine; detects afresh first when asked to or when nothing is
// known yet. "hardware_failed" when no hardware record exists even then; the schema read's error otherwise.
[[nodiscard]] CommandResult<SystemInfo> system_info(AppState& state, args::SystemInfo const& args);

[[nodiscard]] core::Settings settings_get(AppState const& state);

// Sanitises, stores, then replaces the record in memory. `save_lock` admits one save at a time, so the record
// in memory is always the one the database kept last. A failed store changes nothing in memory.
[[nodiscard]] CommandResult<SettingsSaved> settings_save(AppState& state, std::mutex& save_lock,
                                                         args::SettingsSave args);

inline constexpr std::uint32_t default_activity_limit = 50;
inline constexpr std::uint32_t max_activity_limit = 500;

// The newest entries first: `default_activity_limit` when no limit is given, at most `max_activity_limit`.
[[nodiscard]] CommandResult<std::vector<db::ActivityEntry>> activity_recent(AppState& state,
                                                                            args::ActivityRecent const& args);

// Installs the latest Adoptium JDK of `major` (21 when absent, 8 to 25 accepted) for this machine: the package is
// downloaded into `<root>/java/.download` (verified against its SHA-256, `java:progress` per engine report),
// unpacked under `<root>/java` on the blocking pool, its archive deleted and an activity row written; then the
// hardware and Java are detected again and the stored Java list is answered. One installation at a time:
// "java_install_in_progress" at once while another runs. Other failures through command_error_from_core. Blocks
// on the network and the unpacking; a task thread.
[[nodiscard]] CommandResult<std::vector<JavaRuntime>> java_install(AppState& state, EventEmitter& events,
                                                                   args::JavaInstall const& args);

// Opens a folder of the data folder. The path must lie inside the data folder both as written and once its
// links are resolved ("path_traversal" otherwise); a file opens the folder that holds it. "open_failed" when
// the path cannot be resolved or the opener fails.
[[nodiscard]] CommandResult<void> open_folder(AppState const& state, FolderOpener& opener,
                                              args::OpenFolder const& args);

} // namespace orvane::launcher
