// Forge and NeoForge: the loader's own installer jar, fetched from its Maven repository and checked against the
// SHA-1 published beside it, run with Java in client-install mode against the shared game folder; the version
// document it writes becomes a self-contained document under the launcher's id for the loader version.
#pragma once

#include "bridge/event_emitter.hpp"
#include "bridge/records/games.hpp"
#include "state/app_state.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/version.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane::launcher {

// The installer of one loader version.
struct InstallerArtifact {
    std::string artifact; // "forge" or "neoforge"
    std::string version; // The Maven version.
    std::string installer_url;
    std::string checksum_url; // installer_url followed by ".sha1".
};

// The installer of `loader_version` (trimmed; it must then pass check_version_text, and the cached file name
// "{artifact}-{version}-installer.jar" must be one path component). Forge versions get "{mc}-" in front unless
// they carry it; NeoForge's "1.x" builds live under net/neoforged/forge. InvalidInput "a loader version is
// required to run the installer", "invalid loader version", "{Loader} has no installer; it is installed from a
// loader profile"; PathTraversal. Pure.
[[nodiscard]] Result<InstallerArtifact> install_forge_artifact(net::ServiceEndpoints const& endpoints,
                                                               minecraft::Loader loader, std::string_view mc_version,
                                                               std::string_view loader_version);

// The digest of a published ".sha1" text: of its first 40 characters (after trimming) the hexadecimal digits,
// lower-cased, when there are exactly 40 of them. So "DIGEST  name.jar" reads and "39 digits" does not. Pure.
[[nodiscard]] std::optional<std::string> published_sha1(std::string_view text);

// The installer's document made launchable on its own under `id`: merged over `vanilla` when it names a parent
// (whatever parent it names), then the vanilla downloads, asset index, assets, logging and Java version where it
// has none, without inheritsFrom. InvalidInput "the installer produced a version document without a main class;
// the install is incomplete". Pure.
[[nodiscard]] Result<minecraft::VersionJson> finalize_installer_document(minecraft::VersionJson const& produced,
                                                                         minecraft::VersionJson const& vanilla,
                                                                         std::string_view id);

// The document an installer wrote, among the version folders that appeared since `before` (or `id`'s own folder
// on a re-install): the first whose document inherits from `mc_version`, else the first with a document file.
// The Minecraft version's own folder is never taken, nor one that another running install holds. NotFound "the installer did not produce a version document
// for Minecraft {mc}; see its output in the log". Blocks on the file system.
[[nodiscard]] Result<std::filesystem::path> await_installer_version(core::DataLayout const& layout,
                                                                    std::string_view mc_version, std::string_view id,
                                                                    std::set<std::string> const& before);

// Runs the installer of `artifact` and places its version as `id`: the vanilla base first when it is missing,
// launcher_profiles.json, the verified jar in cache/installers, the highest detected Java, the installer run
// (run_installer_process: time limit, output as `install:progress` of stage "installer"), the document finalized,
// its folder moved to versions/<id> (the installer's own document in it removed), its files fetched and its placed
// libraries checked, the document saved last, the `versions` row and a last event of stage "done". A link the
// installer left for the version folder or in it is refused (InvalidInput). A failure once the installer has run
// removes the version folder when the install made it, a folder the installer named itself, and otherwise leaves
// no document under the final name but the one there before (when the installer left it alone), so the version is
// not installed and the next run starts clean. One installer runs at a time in this process. A set `cancel` kills
// the installer's process group: Cancelled. Errors of the steps; Process for no Java, a failed start, the time
// limit or a non-zero exit. Blocks; a task thread.
[[nodiscard]] Result<InstallSummary> run_loader_installer(AppState& state, EventEmitter& events,
                                                          std::string_view mc_version, std::string_view loader_version,
                                                          minecraft::Loader loader, InstallerArtifact const& artifact,
                                                          std::string const& id, CancelFlag const& cancel);

} // namespace orvane::launcher
