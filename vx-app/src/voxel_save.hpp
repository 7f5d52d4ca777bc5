// Voxmere Prototype's one garden on disk: "world.json" in the data folder "Voxmere", locked with "world.lock"
// for the whole run, read once at start and rewritten whole after every edit.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/world_storage.hpp>
#include <orvane/vx_world/voxels.hpp>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace orvane::voxmere {

inline constexpr std::size_t max_voxels_bytes = 65'536;

using core::WorldLock;

// "Voxmere" in the per-user data base, created, with "world.lock" held (lock_world_folder, which waits a little
// for another holder). Other "The local data directory is unavailable.", "The world lock must be a regular file."
// or "Could not lock the world: ..."; Io for the folder or the lock file.
[[nodiscard]] Result<WorldLock> lock_world();

// The saved garden, or the default one when there is no save yet (nothing is written then). Other "The world
// save must be a regular file.", "The world save is too large.", the reader's message or validate_voxels's.
[[nodiscard]] Result<vx_world::Voxels> load_voxels(std::filesystem::path const& save_path);

// Rewrites the save atomically; on any failure the previous file is unchanged. Not validated: the edit rules
// already keep the grid sound.
[[nodiscard]] Status save_voxels(std::filesystem::path const& save_path, vx_world::Voxels const& grid);

// Strict JSON: object or array form, keys in any order, unknown keys skipped; cells are null, a lower-case block
// name, or an object of that one name with null. Other with the reader's message and position.
[[nodiscard]] Result<vx_world::Voxels> parse_voxels(std::string_view bytes);

// One line of compact JSON, one write per token; any byte other than a block id is written as null.
[[nodiscard]] Status write_voxels(vx_world::Voxels const& grid, core::ByteWriter& writer);

} // namespace orvane::voxmere
