// Every command's argument record, in the order of the command list. The dispatcher builds one reader per
// entry; a command missing here, or listed twice, stops the build.
#pragma once

#include "bridge/args/assistant.hpp"
#include "bridge/args/auth.hpp"
#include "bridge/args/bedrock.hpp"
#include "bridge/args/instances.hpp"
#include "bridge/args/modpacks.hpp"
#include "bridge/args/mods.hpp"
#include "bridge/args/servers.hpp"
#include "bridge/args/system.hpp"
#include "bridge/args/updates.hpp"
#include "bridge/args/versions.hpp"
#include "bridge/args/voxmere.hpp"

#include <tuple>

namespace orvane::launcher {

using AllCommandArguments = std::tuple<
    args::ActivityRecent,
    args::AiActionUndo,
    args::AiActionsRecent,
    args::AiCancel,
    args::AiChat,
    args::AiConversation,
    args::AiConversationDelete,
    args::AiConversations,
    args::AiStatus,
    args::AiToolApply,
    args::AuthBegin,
    args::AuthComplete,
    args::AuthResume,
    args::AuthSignOut,
    args::AuthStatus,
    args::BedrockImport,
    args::BedrockLaunch,
    args::BedrockOpenFolder,
    args::BedrockScan,
    args::DiagnosticsAnalyze,
    args::DownloadTasks,
    args::InstanceArchiveInspect,
    args::InstanceConfig,
    args::InstanceCreate,
    args::InstanceDelete,
    args::InstanceDuplicate,
    args::InstanceExport,
    args::InstanceImport,
    args::InstanceLaunch,
    args::InstanceLogTail,
    args::InstanceUpdate,
    args::InstancesList,
    args::JavaInstall,
    args::LoaderVersions,
    args::MinecraftVersions,
    args::ModRemove,
    args::ModToggle,
    args::ModsAddLocal,
    args::ModsCheckUpdates,
    args::ModsInstall,
    args::ModsList,
    args::ModsSearch,
    args::ModpackExport,
    args::ModpackImport,
    args::ModpackImportArchive,
    args::ModpackInspect,
    args::ModpackInstall,
    args::ModpacksSearch,
    args::OpenFolder,
    args::ServerBackup,
    args::ServerCommand,
    args::ServerCreate,
    args::ServerDelete,
    args::ServerEula,
    args::ServerEulaAccept,
    args::ServerInstall,
    args::ServerInstallCancel,
    args::ServerLogTail,
    args::ServerOpAdd,
    args::ServerOpRemove,
    args::ServerPlayers,
    args::ServerProperties,
    args::ServerPropertiesSave,
    args::ServerStart,
    args::ServerStop,
    args::ServerWhitelistAdd,
    args::ServerWhitelistRemove,
    args::ServersList,
    args::SettingsGet,
    args::SettingsSave,
    args::SystemInfo,
    args::UpdateCancel,
    args::UpdateCheck,
    args::UpdateDownload,
    args::UpdateHistory,
    args::UpdateInstall,
    args::UpdateOpenInstallers,
    args::VersionCancel,
    args::VersionInstall,
    args::VoxmereEdit,
    args::VoxmereGames,
    args::VoxmereLoad,
    args::VoxmerePlay>;

} // namespace orvane::launcher
