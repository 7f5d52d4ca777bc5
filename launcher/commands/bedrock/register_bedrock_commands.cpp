/*
 * Connects the four Bedrock commands to the dispatcher and holds the bodies for scanning, opening
 * a folder and importing; launching goes straight to launch_bedrock. Scanning and opening both get
 * their folder list from scan_on_pool, which runs the walk on the blocking pool and waits for it.
 * The bodies share one constant set of services and block until their work is done, which is why
 * they are registered as BodyPace::Waits.
 */
#include "commands/bedrock/bedrock_commands.hpp"

#include <algorithm>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

// Every call scans afresh: a folder is opened only when the current scan still lists it, never on the page's word.
CommandResult<std::vector<BedrockFolder>> scan_on_pool(AppState& state, BedrockOptions const& options)
{
    // The environment is read here, on the calling thread, and moves into the job as its own copy,
    // so the job holds no reference to `options`.
    auto job = state.runtime.spawn_blocking([environment = options.environment()] {
        return scan_bedrock_installs(environment);
    });
    auto done = job.wait();
    if (!done)
        return tl::unexpected(command_error_msg("bedrock_scan_failed", done.error().text()));
    return std::move(*done);
}

CommandResult<BedrockScan> bedrock_scan(AppState& state, BedrockOptions const& options)
{
    // Started before the folder scan so that both can run at once: with a free pool thread, a 3 s
    // lookup and a 1 s scan take about 3 s, not 4.
    auto lookup = state.runtime.spawn_blocking([options] { return find_bedrock_app_id(options); });
    auto folders = scan_on_pool(state, options);
    auto app_id = lookup.wait();
    if (!folders)
        return tl::unexpected(std::move(folders).error());
    BedrockScan scan;
    scan.supported = options.environment().system_root.has_value();
    scan.folders = std::move(*folders);
    // Three outcomes are told apart: the job ended without a result, the lookup itself failed, or
    // it finished with or without an id. The first two only fill detection_error, so the folder
    // list still reaches the page; `installed` is set in the last case alone.
    if (!app_id)
        scan.detection_error = app_id.error().text();
    else if (!*app_id)
        scan.detection_error = app_id->error().message;
    else
        scan.installed = app_id->value().has_value();
    return scan;
}

CommandResult<void> bedrock_open_folder(AppState& state, BedrockServices const& services, fs::path const& path)
{
    auto folders = scan_on_pool(state, services.options);
    if (!folders)
        return tl::unexpected(std::move(folders).error());
    // Compared as paths, not as text, so a doubled separator still matches ("a//b" equals "a/b").
    // Nothing is normalised: "a/x/../b" does not match "a/b".
    auto const known = std::ranges::any_of(*folders, [&](BedrockFolder const& folder) {
        return fs::path(folder.path) == path;
    });
    if (!known)
        return tl::unexpected(command_error("bedrock_folder_missing", "Refresh the list of Bedrock folders."));
    if (auto opened = services.opener->open_folder(path); !opened)
        return tl::unexpected(command_error_msg("bedrock_open_failed", opened.error().message()));
    return {};
}

// True when the file was handed to the system, false when the dialog closed without a choice,
// which is not an error.
CommandResult<bool> bedrock_import(FolderOpener& opener, FilePicker* picker)
{
    if (picker == nullptr)
        return tl::unexpected(command_error("bedrock_import_failed", "This program cannot show a file dialog."));
    auto chosen = picker->pick_file({ .title = "Open world or pack file",
                                     .filter_name = "Minecraft Bedrock content",
                                     .extensions = { "mcworld", "mcpack", "mcaddon" } });
    if (!chosen)
        return tl::unexpected(command_error_msg("bedrock_import_failed", chosen.error().message()));
    if (!*chosen)
        return false;
    // The dialog's filter is not relied on: a folder named "x.mcpack" has a fitting extension but
    // is refused here.
    if (!is_bedrock_content_file(**chosen))
        return tl::unexpected(
            command_error("bedrock_invalid_archive", "Select a regular .mcworld, .mcpack or .mcaddon file."));
    if (auto opened = opener.open_file(**chosen); !opened)
        return tl::unexpected(command_error_msg("bedrock_import_failed", opened.error().message()));
    return true;
}

} // namespace

void register_bedrock_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                               BedrockServices services)
{
    auto shared = std::make_shared<BedrockServices const>(std::move(services));
    dispatcher.set_body<args::BedrockScan>(BodyPace::Waits, [state, shared](args::BedrockScan, CommandContext const&) {
        return bedrock_scan(*state, shared->options);
    });
    dispatcher.set_body<args::BedrockLaunch>(BodyPace::Waits, [shared](args::BedrockLaunch, CommandContext const&) {
        return launch_bedrock(shared->options);
    });
    dispatcher.set_body<args::BedrockOpenFolder>(
        BodyPace::Waits, [state, shared](args::BedrockOpenFolder args, CommandContext const&) {
            return bedrock_open_folder(*state, *shared, fs::path(args.path));
        });
    // The dialog may stay open for minutes.
    dispatcher.set_body<args::BedrockImport>(BodyPace::Waits, [shared](args::BedrockImport, CommandContext const&) {
        return bedrock_import(*shared->opener, shared->picker.get());
    });
}

} // namespace orvane::launcher
