/*
 * Binds the version commands to their bodies; each lambda holds its own shared pointer to the
 * state and passes the dispatcher's arguments on.
 */
#include "commands/versions/version_commands.hpp"

namespace orvane::launcher {

void register_version_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state)
{
    dispatcher.set_body<args::MinecraftVersions>(
        BodyPace::Waits, [state](args::MinecraftVersions args, CommandContext const&) {
            return minecraft_versions(*state, args);
        });
    dispatcher.set_body<args::VersionInstall>(
        BodyPace::Waits, [state](args::VersionInstall args, CommandContext const& context) {
            return version_install(*state, context.events, args);
        });
    dispatcher.set_body<args::VersionCancel>(BodyPace::Quick, [state](args::VersionCancel args, CommandContext const&) {
        // The cancel body returns a plain bool because it has no error to report; wrapping it
        // gives this lambda a command result like the others.
        return CommandResult<bool>(version_cancel(*state, args));
    });
    dispatcher.set_body<args::DownloadTasks>(BodyPace::Quick, [state](args::DownloadTasks args, CommandContext const&) {
        return download_tasks(*state, args);
    });
}

} // namespace orvane::launcher
