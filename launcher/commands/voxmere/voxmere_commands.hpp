// The voxel-game page: the garden the player edits in the front end, kept in "voxmere-garden.json" in the data
// folder, and the two Voxmere games started from beside the launcher's own program. register_voxmere_commands is
// the face; the pieces are declared here so each can live in a file of its own.
#pragma once

#include "bridge/args/voxmere.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/records/garden.hpp"
#include "state/app_state.hpp"

#include <orvane/core/process.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::launcher {

inline constexpr std::string_view garden_save_name = "voxmere-garden.json";
inline constexpr std::uint32_t default_garden_seed = 6173;
// A garden of 289 full stacks takes less than half of this.
inline constexpr std::size_t max_garden_save_bytes = 65536;

// The launcher's own program file, or nothing when the system cannot tell.
using OwnProgramPath = std::function<std::optional<std::filesystem::path>()>;

// The running program's file, as /proc/self/exe names it.
[[nodiscard]] std::optional<std::filesystem::path> running_program_path();

// An edit holds the lock for a read, a check and a write of a small file: far below this. A holder past it is
// another process stuck in its edit, and the player hears so instead of waiting on it.
inline constexpr std::chrono::milliseconds default_garden_lock_wait { 3'000 };

// Loads the garden at `save` (the seed-6173 garden while there is no file; nothing is written then) and, when an
// edit is given, applies it and replaces the file through a unique temporary sibling, flushed, then renamed.
// Edits take an exclusive lock on `save` with the extension "lock" (a regular file, never a link) for the whole
// read-change-write, so concurrent edits, in this process or another, all land; a lock still held after
// `lock_wait` gives up with "Voxmere save: the garden is being edited elsewhere". "voxmere_save" for file, lock,
// size, parse and validity failures ("Voxmere save: ..."); "voxmere_edit" with the garden's own sentence for a
// refused edit, the file untouched. Blocks on the file system and the lock: the blocking pool.
[[nodiscard]] CommandResult<Garden> voxmere_save_store(std::filesystem::path const& save,
                                                       std::optional<args::VoxmereEdit> const& edit,
                                                       std::chrono::milliseconds lock_wait = default_garden_lock_wait);

// The program of `edition` beside the launcher's own program ("voxmere-nova" for Tarrow, "voxmere" for the
// prototype) when it is a regular file there; nothing otherwise, or when the launcher's folder is unknown.
[[nodiscard]] std::optional<std::filesystem::path> game_executable_name(Edition edition, OwnProgramPath const& own);

[[nodiscard]] InstalledEditions voxmere_editions_installed(OwnProgramPath const& own);

// The last game process started for each edition. A process that ends is reaped at once by a watcher thread of
// its slot, so no zombie waits for the next start; the slot keeps the handle until that start replaces it.
// Dropping the table stops the watchers (within `reap_interval`) and leaves the games running.
class GameProcesses {
public:
    explicit GameProcesses(std::chrono::milliseconds reap_interval = std::chrono::milliseconds(250));
    GameProcesses(GameProcesses const&) = delete;
    GameProcesses& operator=(GameProcesses const&) = delete;
    ~GameProcesses();

    // Starts `program` for `edition` unless that edition's last process still runs ("voxmere_running"). The
    // program gets no arguments and the launcher's environment, folder and standard streams. "voxmere_launch"
    // with the system's text when the start or the look at the last process fails; the slot then keeps what it
    // held. The other edition is never looked at. Any thread; holds the table's lock only for the start.
    [[nodiscard]] CommandResult<std::uint32_t> launch(Edition edition, std::filesystem::path const& program);

private:
    struct Slot {
        std::shared_ptr<core::ChildProcess> process;
        std::jthread reaper;
    };

    std::chrono::milliseconds const m_reap_interval;
    std::mutex m_mutex;
    std::array<Slot, 2> m_slots; // Tarrow, then the prototype.
};

// voxmere_missing when the edition's program is not installed; otherwise GameProcesses::launch.
[[nodiscard]] CommandResult<std::uint32_t> launch_voxmere_edition(Edition edition, GameProcesses& processes,
                                                                  OwnProgramPath const& own);

// Registers voxmere_load, voxmere_edit, voxmere_play and voxmere_games. The bodies keep `state`, their own game
// table and `own` alive. Call while building the application, before the first dispatch.
void register_voxmere_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state, OwnProgramPath own);

} // namespace orvane::launcher
