// How both Voxmere games keep their one world file: a data folder of their own under the per-user data base, the
// "world.lock" file lock that keeps a second running copy off the world, the bounded read of "world.json" and
// its atomic rewrite through a temporary sibling. Plain blocking calls on the game's thread.
#pragma once

#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>
#include <orvane/core/result.hpp>
#include <orvane/core/unique_fd.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::core {

// Held for the whole run; the lock ends with the process (or when this is destroyed). "world.lock" stays.
struct WorldLock {
    std::filesystem::path save_path;
    UniqueFd lock_file;
};

// `folder` in the per-user data base (LOCALAPPDATA, else XDG_DATA_HOME, else ~/.local/share); not created.
// Other "The local data directory is unavailable." when none is set.
[[nodiscard]] Result<std::filesystem::path> game_data_dir(EnvironmentLookup const& environment,
                                                          std::string_view folder);

// How long a start waits for a copy of the game that still holds its world, such as one writing its last save.
inline constexpr std::chrono::milliseconds world_lock_wait { 2000 };

// Creates `data_dir` and "world.lock" when missing and takes an exclusive lock on it, waiting at most `wait` for
// another holder; the save path is "world.json" beside it. The lock file is opened without following a link or
// blocking. Other "The world lock must be a regular file." for a link or anything but a regular file, "Could not
// lock the world: ..." when another process holds it past `wait`; Io for the folder or file. Blocks up to `wait`.
[[nodiscard]] Result<WorldLock> lock_world_folder(std::filesystem::path const& data_dir,
                                                  std::chrono::milliseconds wait = world_lock_wait);

// The bytes of the save, or nothing when it (or a folder on its path) does not exist. Other "The world save
// must be a regular file." for anything but a regular file (links are not followed), "The world save is too
// large." past `max_bytes` (read no further); Io otherwise.
[[nodiscard]] Result<std::optional<std::string>> read_world_save(std::filesystem::path const& save_path,
                                                                 std::size_t max_bytes);

// Writes the save through `fill` into a new temporary sibling (".tmp" and six random letters or digits), forces
// it to disk and renames it over `save_path`. `fill` gets the open descriptor and the temporary path; what it
// returns as a failure is returned. On any failure the previous save is unchanged and the temporary file is
// gone. Other "The save directory is missing." or "too many temporary files exist"; Io otherwise.
[[nodiscard]] Status replace_world_save(std::filesystem::path const& save_path, FileFill const& fill);

} // namespace orvane::core
