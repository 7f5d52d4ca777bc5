// Unpacking a version's native archives (the platform libraries LWJGL loads) into its natives folder.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unpack_limits.hpp>
#include <orvane/minecraft/download_plan.hpp>

#include <string_view>
#include <vector>

namespace orvane::minecraft {

inline constexpr core::UnpackLimits natives_limits {
    .max_entries = 10'000, // Per archive; a real natives jar holds a few dozen.
    .max_entry_bytes = 256ULL << 20, // 256 MiB per file, far above any real native library.
    .max_total_bytes = 1ULL << 30, // 1 GiB for all the archives of one version.
};

// Creates versions/<version_id>/natives and unpacks each archive (a zip under the libraries folder) into it in
// list order. Folder entries, entries under one of the archive's `exclude` prefixes and entries under "META-INF/"
// (signatures and manifests, never loaded) are skipped; every other entry name goes through safe_join, keeping
// its sub-folders, and replaces an existing file: it is written to a temporary of its own and renamed into place,
// so no short file ever stands under its name. The natives_incomplete_marker is written first and removed only when
// every archive is unpacked. What was unpacked before a failure stays, and so does the marker. Failures:
// PathTraversal for the version id or an entry name that leaves the folder; NotFound "native archive {path} was
// not downloaded"; InvalidInput "{path} is not a readable archive: {reason}", "unreadable zip entry: {reason}",
// "{path} has too many entries", "{name} is larger than the per-file limit", "the natives archives expand beyond
// the size limit"; Io with the folder or file. Blocks on the file system: run it on the blocking pool.
[[nodiscard]] Status extract_natives(core::DataLayout const& layout, std::string_view version_id,
                                     std::vector<NativeArtifact> const& natives,
                                     core::UnpackLimits const& limits = natives_limits);

} // namespace orvane::minecraft
