/*
 * Binds the argument type of each system command to the function that answers it. The closures
 * share ownership of the state, so it lives as long as they do. Bodies that may block on
 * detection, the network or another program are registered as Waits, the others as Quick.
 */
#include "commands/system/system_commands.hpp"

namespace orvane::launcher {

void register_system_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                              std::shared_ptr<FolderOpener> opener)
{
    dispatcher.set_body<args::SystemInfo>(BodyPace::Waits, [state](args::SystemInfo args, CommandContext const&) {
        return system_info(*state, args);
    });
    dispatcher.set_body<args::SettingsGet>(BodyPace::Quick, [state](args::SettingsGet, CommandContext const&) {
        return CommandResult<core::Settings>(settings_get(*state));
    });
    // The one place settings are saved, so its lock is the only one saves need.
    dispatcher.set_body<args::SettingsSave>(BodyPace::Quick,
        [state, save_lock = std::make_shared<std::mutex>()](args::SettingsSave args, CommandContext const&) {
            // A std::mutex can be neither copied nor moved, so the closure holds it through a
            // shared_ptr, and copies of the closure lock the same one.
            return settings_save(*state, *save_lock, std::move(args));
        });
    dispatcher.set_body<args::ActivityRecent>(
        BodyPace::Quick, [state](args::ActivityRecent args, CommandContext const&) {
            return activity_recent(*state, args);
        });
    dispatcher.set_body<args::JavaInstall>(
        BodyPace::Waits, [state](args::JavaInstall args, CommandContext const& context) {
            return java_install(*state, context.events, args);
        });
    dispatcher.set_body<args::OpenFolder>(BodyPace::Waits,
        [state, opener = std::move(opener)](args::OpenFolder args, CommandContext const&) {
            return open_folder(*state, *opener, args);
        });
}

} // namespace orvane::launcher
