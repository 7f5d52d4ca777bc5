// The Bedrock Edition, which the user installs from the Windows store: finding its app, listing its worlds and
// pack folders, starting it, and handing its content files to the system. The launcher only ever reads the
// Bedrock folders. Program paths come from SystemRoot as on Windows; where it is unset (Linux) the app cannot be
// found or started, while data folders under APPDATA and LOCALAPPDATA are still listed.
#pragma once

#include "bridge/dispatcher.hpp"
#include "bridge/file_picker.hpp"
#include "commands/system/folder_opener.hpp"
#include "bridge/records/bedrock.hpp"
#include "state/app_state.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::launcher {

// The environment variables the Bedrock commands read; an unset or empty variable is nullopt.
struct BedrockEnvironment {
    std::optional<std::filesystem::path> system_root;    // SystemRoot
    std::optional<std::filesystem::path> app_data;       // APPDATA
    std::optional<std::filesystem::path> local_app_data; // LOCALAPPDATA
};

// The process's own variables, read afresh on every call.
[[nodiscard]] BedrockEnvironment read_bedrock_environment();

struct BedrockOptions {
    std::function<BedrockEnvironment()> environment = read_bedrock_environment;
    std::chrono::milliseconds detection_limit { 12'000 }; // A Start-menu query that hangs is ended after this.
};

// `relative` below the folder named by SystemRoot; "bedrock_windows_path" when it is not set. Pure.
[[nodiscard]] CommandResult<std::filesystem::path> system_root_path(BedrockEnvironment const& environment,
                                                                    std::filesystem::path const& relative);

// "<family>!<app>" where the family is one of the two Bedrock store families (case counts) and the app part is
// ASCII letters, digits, "-", "." and "_" only. Pure.
[[nodiscard]] bool is_bedrock_app_id(std::string_view text);

// Asks PowerShell's Start-menu listing for the Bedrock app and answers the first accepted id, or nullopt.
// "bedrock_windows_path" without SystemRoot; "bedrock_detection_failed" when PowerShell cannot start, ends
// unsuccessfully or outlives `options.detection_limit` (it is then killed). Blocks: the blocking pool.
[[nodiscard]] CommandResult<std::optional<std::string>> find_bedrock_app_id(BedrockOptions const& options);

// Every world and pack folder of the Bedrock installations under APPDATA and LOCALAPPDATA, sorted by source,
// name, then path. Links are never followed and unreadable places are left out, so this never fails. Blocks on
// the file system: the blocking pool.
[[nodiscard]] std::vector<BedrockFolder> scan_bedrock_installs(BedrockEnvironment const& environment);

// A regular file (not a link, not a folder) whose extension, in lower case, is mcworld, mcpack or mcaddon.
[[nodiscard]] bool is_bedrock_content_file(std::filesystem::path const& path);

// Starts the app through Explorer and returns without waiting for it. The errors of find_bedrock_app_id, then
// "bedrock_not_installed", "bedrock_windows_path" or "bedrock_launch_failed".
[[nodiscard]] CommandResult<void> launch_bedrock(BedrockOptions const& options);

struct BedrockServices {
    std::shared_ptr<FolderOpener> opener;
    std::shared_ptr<FilePicker> picker; // Null where no dialog can be shown: imports then fail.
    BedrockOptions options;
};

// Registers bedrock_scan, bedrock_launch, bedrock_open_folder and bedrock_import. The bodies keep `state` (for
// its blocking pool) and the services alive. Call while building the application, before the first dispatch.
void register_bedrock_commands(CommandDispatcher& dispatcher, std::shared_ptr<AppState> state,
                               BedrockServices services);

} // namespace orvane::launcher
