// Asset objects by name for the games that predate the hashed store: a "virtual" index wants every object at its
// path under assets/virtual/legacy, one mapped to resources wants them under the instance's resources folder.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/asset_index.hpp>

#include <filesystem>

namespace orvane::minecraft {

// assets/virtual/legacy: where a virtual index's objects go, and what ${game_assets} names. Pure.
[[nodiscard]] std::filesystem::path legacy_assets_dir(core::DataLayout const& layout);

// Places each object of `index` at its path under `target`, as a hard link to objects/<hh>/<hash> (a copy where
// no link can be made), through a temporary sibling and a rename. A name already linked to its object is left
// alone; anything else there is replaced. Entries with a malformed hash are skipped, as the download plan skips
// them. PathTraversal for a path that would leave `target` (nothing of it is written); NotFound "asset {path}
// was not downloaded"; Io with the path. Blocks on the file system: run it on the blocking pool.
[[nodiscard]] Status lay_out_assets(AssetIndex const& index, core::DataLayout const& layout,
                                    std::filesystem::path const& target);

} // namespace orvane::minecraft
