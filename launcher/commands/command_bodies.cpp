/*
 * Hands the one dispatcher and the shared state to the registration function of each area, along
 * with just those services the area takes. Most calls need nothing prepared; the updater's
 * configuration is completed first, just before the update commands are registered.
 */
#include "commands/command_bodies.hpp"

#include "commands/accounts/account_commands.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "commands/bedrock/bedrock_commands.hpp"
#include "commands/diagnostics/diagnostics_commands.hpp"
#include "commands/instances/instance_commands.hpp"
#include "commands/servers/server_commands.hpp"
#include "commands/mods/mods_commands.hpp"
#include "commands/system/system_commands.hpp"
#include "commands/versions/version_commands.hpp"

namespace orvane::launcher {

void register_command_bodies(CommandDispatcher& dispatcher, std::shared_ptr<AppState> const& state,
                             CommandServices const& services)
{
    register_system_commands(dispatcher, state, services.folder_opener);
    register_account_commands(dispatcher, state);
    register_instance_commands(dispatcher, state);
    register_version_commands(dispatcher, state);
    register_voxmere_commands(dispatcher, state, services.own_program);
    register_diagnostics_commands(dispatcher, state);
    register_mods_commands(dispatcher, state);
    register_assistant_commands(dispatcher, state);
    // The empty braces leave BedrockOptions at its defaults: the process's own environment and the
    // 12-second detection limit.
    register_bedrock_commands(dispatcher, state, { services.folder_opener, services.file_picker, {} });
    register_server_commands(dispatcher, state);
    // `services` is const, so the section is filled in on a copy. A section the caller supplied is
    // kept; only an empty one is built, from the release feed and the configured public key.
    auto updater = services.updater;
    if (updater.section.empty())
        updater.section = updater_section(state->endpoints.release_feed, updater.public_key);
    register_update_commands(dispatcher, state, services.folder_opener, std::move(updater), services.running_version,
                             services.update_handover);
}

} // namespace orvane::launcher
