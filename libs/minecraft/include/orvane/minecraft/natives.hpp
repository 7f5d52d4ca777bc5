// Unpacking a version's native archives (the platform libraries LWJGL loads) into its natives folder.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <string_view>
#include <vector>

namespace orvane::minecraft {

// Creates versions/<version_id>/natives and unpacks each archive (a zip under the libraries folder) into it in
// list order. Folder entries, entries under one of the archive's `exclude` prefixes and entries under "META-INF/"
// (signatures and manifests, never loaded) are skipped; every other entry name goes through safe_join, keeping
// its sub-folders, and replaces an existing file. What was unpacked before a failure stays. Failures:
// PathTraversal for the version id or an entry name that leaves the folder; NotFound "native archive {path} was
// not downloaded"; InvalidInput "{path} is not a readable archive: {reason}", "unreadable zip entry: {reason}";
// Io with the folder or file. Blocks on the file system: run it on the blocking pool.
[[nodiscard]] Status extract_natives(core::DataLayout const& layout, std::string_view version_id,
                                     std::vector<NativeArtifact> const& natives);

} // namespace orvane::minecraft
