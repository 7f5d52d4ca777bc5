// Where Voxmere Tarrow keeps its one world and how it reaches the disk: the data folder, the "world.lock" file
// lock that keeps a second running copy off the world, the read at start and the atomic rewrite of the autosave.
// Plain blocking calls on the game's thread; every failure is a value whose text the game shows.
#pragma once

#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/world_storage.hpp>
#include <orvane/tarrow/save_file.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvane::tarrow {

using core::WorldLock;

// "VoxmereNova" in the per-user data base (LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share); not created.
// Other "The local data directory is unavailable." when none is set.
[[nodiscard]] Result<std::filesystem::path> local_data_dir(
    core::EnvironmentLookup const& environment = core::process_environment);

// Creates the data folder and "world.lock" when missing and takes an exclusive lock on it: core's
// lock_world_folder, with its errors and its bounded wait for another holder.
[[nodiscard]] Result<WorldLock> lock_world(std::filesystem::path const& data_dir,
                                           std::chrono::milliseconds wait = core::world_lock_wait);

// The save, or nothing when none exists yet. Other "The world save must be a regular file.", "The world save is
// too large.", the reader's message or one of validate_save's sentences; Io otherwise. Never changes the file.
[[nodiscard]] Result<std::optional<SaveFile>> load_world_file(std::filesystem::path const& save_path,
                                                              std::size_t max_bytes = max_save_bytes);

// Validates, writes a temporary sibling, forces it to disk and renames it over the save. On any failure the
// previous save is unchanged and the temporary file is gone. Other with validate_save's sentence, "The save
// directory is missing.", "too many temporary files exist" or "The world save is too large."; Io otherwise.
[[nodiscard]] Status save_world_file(std::filesystem::path const& save_path, SaveFile const& save,
                                     std::size_t max_bytes = max_save_bytes);

} // namespace orvane::tarrow
