// The version install job: turns "Minecraft X with loader L" into a runnable version in the shared game folder
// (document, client jar, libraries, natives, logging configuration, asset index and objects), reporting
// `install:progress`, leaving download-task rows, cancellable under its task key, and recorded in the `versions`
// table and the activity log when done.
#pragma once

#include "bridge/event_emitter.hpp"
#include "bridge/records/games.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/version.hpp>
#include <orvane/minecraft/version_manifest.hpp>

#include <cstdint>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::launcher {

// "install:{mc version}:{loader wire name}", the key the install's cancel flag is registered under. Pure.
[[nodiscard]] std::string install_task_key(std::string_view mc_version, minecraft::Loader loader);

struct FetchedFiles {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// The manifest's entry for `mc_version`: NotFound "Minecraft version {mc}" when it lists none. Blocks on the network.
[[nodiscard]] Result<minecraft::VersionSummary> resolve_version_summary(AppState& state, std::string_view mc_version);

// Cancelled once `cancel` is set: the check between an install's steps.
[[nodiscard]] Status check_not_cancelled(CancelFlag const& cancel);

// The files `document` runs from, under the version `id`: the libraries its loader's installer placed checked
// first (check_placed_libraries), its client jar, libraries and assets (phases "version" and "assets", checked
// against their digests, verified files kept) and its natives unpacked. For a loader's version, the client jar of
// its game version `base_version`, when it is here and matches, is copied rather than fetched. Errors of the check
// and the downloads; Cancelled when `cancel` is set. Blocks; a task thread.
[[nodiscard]] Result<FetchedFiles> fetch_version_files(AppState& state, EventEmitter& events, std::string const& id,
                                                       minecraft::VersionJson const& document,
                                                       CancelFlag const& cancel, std::string_view base_version);

// Installs vanilla, Fabric or Quilt from their documents, Forge and NeoForge through run_loader_installer. With no
// loader version, Fabric and Quilt take the first stable one the service lists (NotFound "no stable {Loader} loader
// for {mc}" when none is).
// Steps: the manifest entry (NotFound "Minecraft version {mc}"), the vanilla document (checked against its
// digest), the loader profile merged over it, then under the cancel flag: the "version" phase, the "assets"
// phase, a virtual asset index's objects placed by name and natives unpacked (both on the blocking pool), the
// document written last, the `versions` row. A success ends with one `install:progress` of stage "done" and an
// activity row "installed {id} ({n} files)"; a failure after the flag was registered leaves "install of {id}
// failed". Nothing is written for a failure before that.
// A second install of the same id in this process waits for the first to end, then runs (finding its files).
// Errors: those of the steps, Cancelled when the flag is set. Blocks; a task thread.
[[nodiscard]] Result<InstallSummary> install_version(AppState& state, EventEmitter& events,
                                                     std::string_view mc_version, minecraft::Loader loader,
                                                     std::optional<std::string> const& loader_version);

} // namespace orvane::launcher
