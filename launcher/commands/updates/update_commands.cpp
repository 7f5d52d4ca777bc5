/*
 * Binds the update commands to bodies on the dispatcher and holds the short ones: cancelling,
 * listing the history and opening the installers folder. The check, download, cancel and install
 * bodies share one Updates object, which lives as long as the lambdas that capture it. A cancel
 * only marks the slot and requests a stop; the running download notices that, settles the result
 * and frees the slot.
 */
#include "commands/updates/update_commands.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>

#include <cerrno>
#include <system_error>

#include <fcntl.h>

namespace orvane::launcher {

namespace {

constexpr std::uint32_t history_rows = 10;

} // namespace

Status create_private_folder(std::filesystem::path const& folder)
{
    ORVANE_TRY(core::create_folders(folder));
    // The mode is set through an open descriptor, so it lands on the very folder opened here, and
    // O_DIRECTORY makes the open fail when the path names something else. This step covers
    // `folder` alone, not its parents.
    core::UniqueFd const opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid())
        return fail(core::CoreError::io(folder, std::error_code(errno, std::generic_category())));
    // The installers are no secret, so a disk that keeps no modes may show the folder as it does.
    return core::set_file_mode(opened.get(), folder, std::filesystem::perms::owner_all, core::Privacy::Ordinary);
}

bool update_cancel(Updates& updates)
{
    std::lock_guard guard(updates.lock);
    // Idle has nothing to cancel, and Fired means an earlier cancel is still being settled, so a
    // second one answers false.
    if (updates.cancel != CancelSlot::Armed)
        return false;
    // Fired stays until update_download takes the lock again and resets the slot. A cancel during
    // signature verification finds transfer_waiting already false and answers false, yet the
    // download still drops its installer.
    updates.cancel = CancelSlot::Fired;
    // Read before the stop: a stop that ends the transfer at once must still count as reaching it.
    bool const reached = updates.transfer_waiting.exchange(false);
    updates.download_stop.request_stop();
    return reached;
}

std::filesystem::path launcher_installers_dir(std::filesystem::path const& root)
{
    return core::DataLayout { root }.backups_dir() / "launcher-installers";
}

CommandResult<std::vector<db::UpdateHistoryEntry>> load_update_history(AppState& state)
{
    return ORVANE_TRY_COMMAND(state.db.recent_update_history(history_rows));
}

CommandResult<void> open_installers_folder(AppState const& state, FolderOpener& opener)
{
    auto const folder = launcher_installers_dir(state.layout.root);
    // Created first, so the folder can be opened even before any installer has been saved.
    ORVANE_TRY_COMMAND(create_private_folder(folder));
    if (auto opened = opener.open_folder(folder); !opened)
        return tl::unexpected(command_error_with_detail("open_failed", "Could not open the saved installers folder",
                                                        opened.error().message()));
    return {};
}

void register_update_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                              std::shared_ptr<FolderOpener> opener, UpdaterConfig config,
                              std::string running_version, UpdateHandover handover)
{
    auto updates = std::make_shared<Updates>();
    // Moved once into a const object, so the check, download and install bodies read the same
    // section and limits.
    auto shared_config = std::make_shared<UpdaterConfig const>(std::move(config));
    dispatcher.set_body<args::UpdateCheck>(BodyPace::Waits,
        [state, updates, shared_config, running_version](args::UpdateCheck args, CommandContext const&) {
            return update_check(*state, *updates, *shared_config, running_version, args.channel);
        });
    dispatcher.set_body<args::UpdateDownload>(BodyPace::Waits,
        [state, updates, shared_config](args::UpdateDownload args, CommandContext const& context) {
            return update_download(*state, *updates, *shared_config, context.events, args);
        });
    dispatcher.set_body<args::UpdateCancel>(BodyPace::Quick, [updates](args::UpdateCancel, CommandContext const&) {
        return CommandResult<bool>(update_cancel(*updates));
    });
    dispatcher.set_body<args::UpdateInstall>(BodyPace::Waits,
        [state, updates, shared_config, handover = std::move(handover)](args::UpdateInstall args, CommandContext const&) {
            return update_install(*state, *updates, *shared_config, handover, args);
        });
    dispatcher.set_body<args::UpdateHistory>(BodyPace::Quick,
        [state](args::UpdateHistory, CommandContext const&) { return load_update_history(*state); });
    // The opener may wait seconds for the desktop's program: never on the window's thread.
    dispatcher.set_body<args::UpdateOpenInstallers>(BodyPace::Waits,
        [state, opener = std::move(opener)](args::UpdateOpenInstallers, CommandContext const&) {
            return open_installers_folder(*state, *opener);
        });
}

} // namespace orvane::launcher
