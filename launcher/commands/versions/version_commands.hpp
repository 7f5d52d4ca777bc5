// The game-version commands: the vendor's version list with installed flags, installing a version with a loader,
// cancelling that install, and the download-task list of the downloads page. register_version_commands is the
// face; the bodies are declared here so each can live in a file of its own.
#pragma once

#include "bridge/args/versions.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/games.hpp"
#include "state/app_state.hpp"

#include <orvane/db/download_tasks.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvane::launcher {

// Registers minecraft_versions, version_install, version_cancel and download_tasks. The bodies keep `state`
// alive. Call while building the application, before the first dispatch.
void register_version_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state);

inline constexpr std::uint64_t default_version_limit = 120;
inline constexpr std::uint32_t default_download_task_limit = 50;
inline constexpr std::uint32_t max_download_task_limit = 200;

// Releases (and snapshot, old_beta and old_alpha entries when asked) in manifest order, at most `limit`, each
// marked installed when its own document exists. The manifest fetch's error otherwise.
[[nodiscard]] CommandResult<std::vector<McVersion>> minecraft_versions(AppState& state,
                                                                       args::MinecraftVersions const& args);

// Runs the install and waits for it. "invalid_loader" "unknown loader {text}" for a loader name no loader has;
// the install's error otherwise ("cancelled" when version_cancel stopped it).
[[nodiscard]] CommandResult<InstallSummary> version_install(AppState& state, EventEmitter& events,
                                                            args::VersionInstall const& args);

// Sets the cancel flag of the install of that version and loader (an unknown loader means vanilla); true when
// one was running. Does not wait for the install to stop.
[[nodiscard]] bool version_cancel(AppState& state, args::VersionCancel const& args);

// The newest rows first: default_download_task_limit when no limit is given, at most max_download_task_limit.
[[nodiscard]] CommandResult<std::vector<db::DownloadTask>> download_tasks(AppState& state,
                                                                          args::DownloadTasks const& args);

} // namespace orvane::launcher
