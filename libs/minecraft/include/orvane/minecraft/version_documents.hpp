// The installed copies of version documents in the shared `versions` folder: reading one, saving one (the last
// file an install writes, so its presence means the version is complete), and what the folder holds; and the
// installed asset index a version points to.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/version.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// Io with the path; InvalidInput "{path} is not a valid version document: {reader's text}". Blocks on the file
// system; any thread.
[[nodiscard]] Result<VersionJson> read_version_json(std::filesystem::path const& file);

// Writes versions/<id>/<id>.json through <id>.json.tmp and a rename, so a crash never leaves a half-written
// document under the name that marks a version installed. Returns the document's path. PathTraversal for an id
// that is not a single name; Io with the folder, the temporary file or (for the rename, which leaves the
// temporary file) the document. Blocks on the file system; any thread.
[[nodiscard]] Result<std::filesystem::path> save_version_document(core::DataLayout const& layout,
                                                                  std::string_view version_id,
                                                                  VersionJson const& document);

// The names of the folders directly under `versions`; an unreadable folder gives an empty set. Blocks.
[[nodiscard]] std::set<std::string> list_version_folders(core::DataLayout const& layout);

// The files under `folder`, through links that stay inside it (core::walk_folder); 0 when it cannot be read.
// Blocks on the file system; any thread.
[[nodiscard]] std::uint64_t count_files_recursive(std::filesystem::path const& folder);

// Writes minecraft/launcher_profiles.json ({"profiles": {}, "settings": {}, "version": 3}, two-space indent)
// when nothing stands at that path; whatever does (a file, a link) is left as it is and never written through. Io
// with the path. Blocks.
[[nodiscard]] Status ensure_launcher_profiles(core::DataLayout const& layout);

// The index assets/indexes/<id>.json that `ref` names; nullopt when no file is there. PathTraversal for an id
// that is not a single name; Io with the path; InvalidInput "the asset index {id} is unreadable: {reader's
// text}". Blocks on the file system; any thread.
[[nodiscard]] Result<std::optional<AssetIndex>> read_installed_asset_index(core::DataLayout const& layout,
                                                                           AssetIndexRef const& ref);

// The same index, read only when its bytes match the SHA-1 that `ref` publishes: nullopt as well when `ref`
// publishes none or the file differs from it. Lets an install use the index before checking its other files.
// Errors as above. Blocks on the file system; any thread.
[[nodiscard]] Result<std::optional<AssetIndex>> read_verified_asset_index(core::DataLayout const& layout,
                                                                          AssetIndexRef const& ref);

// The document's `type`, or "release" when it has none. Pure.
[[nodiscard]] std::string version_type_or_release(std::optional<std::string> const& type);

} // namespace orvane::minecraft
