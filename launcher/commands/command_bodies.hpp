// The one place where the command bodies of every area join the dispatcher.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/identity.hpp"
#include "bridge/file_picker.hpp"
#include "commands/system/folder_opener.hpp"
#include "commands/updates/update_commands.hpp"
#include "commands/voxmere/voxmere_commands.hpp"
#include "state/app_state.hpp"

#include <memory>

namespace orvane::launcher {

// What the bodies reach outside the state; the program uses the desktop's, the web test harness its own.
struct CommandServices {
    std::shared_ptr<FolderOpener> folder_opener = std::make_shared<XdgFolderOpener>();
    OwnProgramPath own_program = running_program_path; // Where the Voxmere games are looked for.
    std::shared_ptr<FilePicker> file_picker; // The open-file dialog; null where the program shows none.
    UpdateHandover update_handover; // Without a confirmer no launcher update is installed.
    // An empty section: the shipped one over the state's `release_feed` root.
    UpdaterConfig updater;
    std::string running_version = std::string(launcher_version);
};

// Registers the bodies of every area wired in here, one call per area; commands of other areas keep answering
// "unsupported". Once, before the first dispatch.
void register_command_bodies(CommandDispatcher& dispatcher, std::shared_ptr<AppState> const& state,
                             CommandServices const& services);

} // namespace orvane::launcher
