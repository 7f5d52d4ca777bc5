/*
 * Finds the game programs beside the launcher's own and keeps at most one running process per
 * edition in a table. launch_voxmere_edition resolves the path, then GameProcesses::launch checks
 * the edition's slot, spawns the program and gives a reaper thread a share of the process handle.
 * m_mutex guards the slots, and a slot is replaced only after the new process has started.
 */
#include "commands/voxmere/voxmere_commands.hpp"

#include <string_view>
#include <system_error>
#include <utility>

namespace orvane::launcher {

namespace {

namespace fs = std::filesystem;

std::string_view program_name(Edition edition)
{
    return edition == Edition::Tarrow ? "voxmere-nova" : "voxmere";
}

std::size_t slot_index(Edition edition)
{
    return edition == Edition::Tarrow ? 0 : 1;
}

// Reaps the game as soon as it ends, looking again every `interval` so that a stop request is heard.
std::jthread start_reaper(std::shared_ptr<core::ChildProcess> process, std::chrono::milliseconds interval)
{
    return std::jthread([process = std::move(process), interval](std::stop_token const& stop) {
        while (!stop.stop_requested()) {
            // An empty value means the interval passed with the game still running, so the stop
            // request is checked again. An exit status or an error ends the watch.
            auto const ended = process->wait_for(interval);
            if (!ended || ended->has_value())
                return;
        }
    });
}

} // namespace

std::optional<fs::path> running_program_path()
{
    std::error_code error;
    auto program = fs::read_symlink("/proc/self/exe", error);
    if (error || program.empty())
        return std::nullopt;
    return program;
}

std::optional<fs::path> game_executable_name(Edition edition, OwnProgramPath const& own)
{
    auto const launcher = own();
    // A bare file name has no folder; joining onto it would look for the game in the current
    // directory.
    if (!launcher || !launcher->has_parent_path())
        return std::nullopt;
    auto program = launcher->parent_path() / program_name(edition);
    // The error needs no test of its own: after a failure, or for a missing file, the type is not
    // regular either.
    std::error_code error;
    // Its own metadata: a link in the launcher's folder is not an installed game.
    if (fs::symlink_status(program, error).type() != fs::file_type::regular)
        return std::nullopt;
    return program;
}

InstalledEditions voxmere_editions_installed(OwnProgramPath const& own)
{
    return { game_executable_name(Edition::Tarrow, own).has_value(),
        game_executable_name(Edition::Prototype, own).has_value() };
}

GameProcesses::GameProcesses(std::chrono::milliseconds reap_interval) : m_reap_interval(reap_interval) { }

GameProcesses::~GameProcesses() = default; // The reapers stop and join; the games go on.

CommandResult<std::uint32_t> GameProcesses::launch(Edition edition, fs::path const& program)
{
    // Held from the look at the slot to its replacement, so two simultaneous launches of one
    // edition cannot both find it free.
    std::lock_guard const lock(m_mutex);
    auto& slot = m_slots[slot_index(edition)];
    if (slot.process) {
        auto const ended = slot.process->try_wait();
        if (!ended)
            return tl::unexpected(command_error_msg("voxmere_launch", ended.error().message()));
        if (!ended->has_value())
            return tl::unexpected(command_error("voxmere_running", "This Voxmere edition is already open."));
    }
    core::ProcessSpec spec;
    spec.program = program;
    spec.stdin_mode = core::StdioMode::Inherit;
    auto started = core::spawn_process(spec);
    if (!started)
        return tl::unexpected(command_error_msg("voxmere_launch", started.error().message()));
    // Read before the handle is moved into shared ownership on the next line.
    auto const pid = static_cast<std::uint32_t>(started->pid());
    auto process = std::make_shared<core::ChildProcess>(std::move(*started));
    // The reaper takes a copy of the pointer, so it must start before the pointer is moved into
    // the slot. Assigning over a jthread joins the thread it held.
    slot.reaper = start_reaper(process, m_reap_interval); // The old reaper has ended with its game.
    slot.process = std::move(process);
    return pid;
}

CommandResult<std::uint32_t> launch_voxmere_edition(Edition edition, GameProcesses& processes,
                                                    OwnProgramPath const& own)
{
    auto const program = game_executable_name(edition, own);
    if (!program)
        return tl::unexpected(command_error("voxmere_missing", "This Voxmere edition is not installed."));
    return processes.launch(edition, *program);
}

} // namespace orvane::launcher
