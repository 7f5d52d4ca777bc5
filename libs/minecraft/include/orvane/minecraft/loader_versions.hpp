// Which loader versions exist for a Minecraft version, which count as stable, and the id under which an installed
// loader version lives in the shared `versions` folder. These are the pure rules; loader_sources.hpp asks the
// services.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/minecraft/loader.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::minecraft {

// False when the text holds "beta", "alpha" or "rc" in any ASCII case, anywhere. Pure; any thread.
[[nodiscard]] bool is_stable_version(std::string_view version);

// The runs of ASCII digits in order, as numbers; a run too large for 64 bits is skipped. "1.20.1-47.2.0" gives
// 1 20 1 47 2 0. Pure; any thread.
[[nodiscard]] std::vector<std::uint64_t> version_number_parts(std::string_view version);

// Sorts builds newest first by their number parts (a longer list wins a tie of the shared part); builds with
// equal parts keep their order. Pure; any thread.
void sort_newest_first(std::vector<std::string>& builds);

// Every trimmed, non-empty text between "<version>" and the next "</version>" of a Maven metadata document, in
// document order. A plain scan, not an XML parse. Pure; any thread.
[[nodiscard]] std::vector<std::string> scan_maven_versions(std::string_view document);

// Forge builds of `mc_version` ("1.20.1-47.2.0" becomes "47.2.0"), newest first. Pure; any thread.
[[nodiscard]] std::vector<std::string> forge_builds_for(std::vector<std::string> const& builds,
                                                        std::string_view mc_version);

// NeoForge builds of `mc_version`, whole and newest first: for 1.20.1 those starting "1.20.1-", otherwise those
// starting "<minor>.<patch>." (1.20.4 gives "20.4.", 1.21 gives "21.0."), without "+" or a pre-release word.
// Pure; any thread.
[[nodiscard]] std::vector<std::string> neoforge_builds_for(std::vector<std::string> const& builds,
                                                           std::string_view mc_version);

// The path of the Maven metadata document that lists `loader`'s builds for `mc_version`, from the repository
// root (NeoForge's 1.20.1 builds were published under the older "forge" artifact). InvalidInput "{Display name}
// has no installer versions to list" for vanilla, Fabric and Quilt. Pure; any thread.
[[nodiscard]] Result<std::string> maven_metadata_path(Loader loader, std::string_view mc_version);

// "<mc>-forge-<build>" or "<mc>-neoforge-<build>", the build trimmed and without a leading "<mc>-". Pure.
[[nodiscard]] std::string forge_version_id(Loader loader, std::string_view mc_version, std::string_view loader_version);

// "fabric-loader-<version>-<mc>" / "quilt-loader-…" for Fabric and Quilt, forge_version_id otherwise. Pure.
[[nodiscard]] std::string loader_version_id(Loader loader, std::string_view mc_version,
                                            std::string_view loader_version);

// The version folder an instance with these settings launches from: loader_version_id when the loader is not
// vanilla and a loader version is given (even empty), else the Minecraft version itself. Pure; any thread.
[[nodiscard]] std::string installed_version_id(Loader loader, std::string_view mc_version,
                                               std::optional<std::string> const& loader_version);

} // namespace orvane::minecraft
