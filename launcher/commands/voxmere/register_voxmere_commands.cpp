/*
 * Binds the garden and game commands to their bodies. Load and edit share store_on_pool, which
 * runs the save code as a blocking job and waits for it; they differ only in whether an edit is
 * passed.
 */
#include "commands/voxmere/voxmere_commands.hpp"

namespace orvane::launcher {

namespace {

// The store's file work on the blocking pool; a failed job answers "voxmere_save" with its own text.
CommandResult<Garden> store_on_pool(AppState& state, std::optional<args::VoxmereEdit> edit)
{
    // The job owns its path and edit by value, so it holds no reference into the state.
    auto job = state.runtime.spawn_blocking(
        [save = state.layout.root / garden_save_name, edit = std::move(edit)] { return voxmere_save_store(save, edit); });
    auto done = job.wait();
    // Only a failure of the job itself is handled here; an error from the store travels inside the
    // result and is returned unchanged.
    if (!done)
        return tl::unexpected(command_error_msg("voxmere_save", done.error().text()));
    return std::move(*done);
}

} // namespace

void register_voxmere_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state, OwnProgramPath own)
{
    dispatcher.set_body<args::VoxmereLoad>(BodyPace::Waits, [state](args::VoxmereLoad, CommandContext const&) {
        return store_on_pool(*state, std::nullopt);
    });
    dispatcher.set_body<args::VoxmereEdit>(BodyPace::Waits, [state](args::VoxmereEdit args, CommandContext const&) {
        return store_on_pool(*state, std::move(args));
    });
    dispatcher.set_body<args::VoxmereGames>(BodyPace::Quick, [own](args::VoxmereGames, CommandContext const&) {
        return CommandResult<InstalledEditions>(voxmere_editions_installed(own));
    });
    // The table is made once, at registration, so successive plays see the same slots.
    dispatcher.set_body<args::VoxmerePlay>(BodyPace::Quick,
        [own, processes = std::make_shared<GameProcesses>()](args::VoxmerePlay args, CommandContext const&) {
            return launch_voxmere_edition(args.edition, *processes, own);
        });
}

} // namespace orvane::launcher
