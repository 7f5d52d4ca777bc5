// The last version manifest fetched, kept in the data folder's cache (cache/version_manifest_v2.json), so a start
// without the network still lists the known versions and instances of installed ones can still be made.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/minecraft/version_manifest.hpp>

#include <filesystem>
#include <optional>

namespace orvane::launcher {

[[nodiscard]] std::filesystem::path manifest_copy_path(core::DataLayout const& layout);

// Nothing when the file is missing (silently), too large or not a manifest (a warn line). Never fails. Blocks on
// the file system.
[[nodiscard]] std::optional<minecraft::VersionManifest> manifest_copy_load(core::DataLayout const& layout);

// Writes the manifest through `version_manifest_v2.json.tmp`; a failed write is only logged. Callers serialise
// the calls (the temporary name is shared). Blocks on the file system.
void manifest_copy_store(core::DataLayout const& layout, minecraft::VersionManifest const& manifest);

} // namespace orvane::launcher
