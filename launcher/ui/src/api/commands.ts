// Typed wrappers of the launcher's commands: each command name appears here once. Every call resolves with the
// command's result or rejects with `IpcFailure`; the wrappers check nothing themselves, the launcher does.
import { invokeHost } from './bridge'
import { toIpcFailure } from './failure'
import type * as R from './records'

async function call<T>(name: string, args: Record<string, unknown> = {}, onProgress?: (message: unknown) => void): Promise<T> {
  try {
    return (await invokeHost(name, args, onProgress ? { onProgress } : undefined)) as T
  } catch (rejection) {
    throw toIpcFailure(rejection)
  }
}

export interface CreateInstanceArgs {
  name: string
  mcVersion: string
  loader: string
  loaderVersion: string | null
  memoryMb: number | string
}

export interface UpdateInstanceArgs {
  id: string
  name: string
  memoryMb: number
  javaPath: string | null
  jvmArgs: string[]
  notes: string | null
}

export type DiagnosticsArgs = { text: string } | { path: string }

export interface AiChatArgs {
  conversationId: string
  question: string
  instanceId: string | null
  serverId: string | null
  includeLog: boolean
}

export interface AiToolApplyArgs {
  conversationId: string | null
  tool: string
  argument: string
}

export interface SearchModsArgs {
  instanceId: string | null
  kind: string
  query: string
  mcVersion: string | null
  loader: string | null
  offset: number
}

export interface ContentArgs {
  instanceId: string
  kind: string
}

export interface InstallModArgs extends ContentArgs {
  projectId: string
  withDependencies: boolean
}

export interface AddLocalModsArgs extends ContentArgs {
  paths: string[]
}

export interface ToggleModArgs extends ContentArgs {
  filename: string
  enabled: boolean
}

export interface RemoveModArgs extends ContentArgs {
  filename: string
}

export interface SearchModpacksArgs {
  query: string
  mcVersion: string | null
  loader: string | null
  offset: number
}

export interface InstallModpackArgs {
  projectId: string
  mcVersion: string | null
  loader: string | null
  title: string
}

export interface ImportModpackArchiveArgs {
  path: string
  name: string
  mcVersion: string
  loader: string
  loaderVersion: string | null
}

export interface CreateServerArgs {
  name: string
  software: string
  mcVersion: string
  port: number
  memoryMb: number
}

export interface AuthCompleteArgs {
  deviceCode: string
  expiresIn: number
  interval: number
}

export const api = {
  bedrockScan: () => call<R.BedrockScan>('bedrock_scan'),
  bedrockLaunch: () => call<null>('bedrock_launch'),
  bedrockOpenFolder: (path: string) => call<null>('bedrock_open_folder', { path }),
  bedrockImport: () => call<boolean>('bedrock_import'),
  voxmereLoad: () => call<R.Garden>('voxmere_load'),
  voxmereGames: () => call<R.InstalledEditions>('voxmere_games'),
  voxmerePlay: (edition: R.Edition) => call<number>('voxmere_play', { edition }),
  voxmereEdit: (x: number, z: number, edit: R.Edit) => call<R.Garden>('voxmere_edit', { x, z, edit }),
  systemInfo: (refresh = false) => call<R.SystemInfo>('system_info', { refresh }),
  installJava: (major = 21) => call<R.JavaRuntime[]>('java_install', { major }),
  settingsGet: () => call<R.Settings>('settings_get'),
  settingsSave: (settings: R.Settings) => call<R.SettingsSaved>('settings_save', { settings }),
  activityRecent: (limit = 40) => call<R.ActivityEntry[]>('activity_recent', { limit }),
  openFolder: (path: string) => call<null>('open_folder', { path }),
  checkUpdates: (channel: R.UpdateChannel) => call<R.UpdateCheck>('update_check', { channel }),
  downloadUpdate: (channel: R.UpdateChannel, version: string, onProgress: (progress: R.UpdateDownloadProgress) => void) =>
    call<boolean>('update_download', { channel, version }, (message) => onProgress(message as R.UpdateDownloadProgress)),
  cancelUpdate: () => call<boolean>('update_cancel'),
  installUpdate: (channel: R.UpdateChannel, version: string) => call<boolean>('update_install', { channel, version }),
  updateHistory: () => call<R.UpdateHistoryEntry[]>('update_history'),
  openUpdateInstallers: () => call<null>('update_open_installers'),
  minecraftVersions: (includeSnapshots: boolean, limit = 120) =>
    call<R.McVersion[]>('minecraft_versions', { includeSnapshots, limit }),
  installVersion: (mcVersion: string, loader: string, loaderVersion: string | null) =>
    call<R.InstallSummary>('version_install', { mcVersion, loader, loaderVersion }),
  cancelInstall: (mcVersion: string, loader: string) => call<boolean>('version_cancel', { mcVersion, loader }),
  downloadTasks: (limit = 60) => call<R.DownloadTask[]>('download_tasks', { limit }),
  loaderVersions: (loader: string, mcVersion: string) => call<R.LoaderBuild[]>('loader_versions', { loader, mcVersion }),
  instances: () => call<R.Instance[]>('instances_list'),
  createInstance: (args: CreateInstanceArgs) => call<R.CreatedInstance>('instance_create', { ...args }),
  updateInstance: (args: UpdateInstanceArgs) => call<R.Instance>('instance_update', { ...args }),
  deleteInstance: (id: string, deleteFiles: boolean) => call<R.DeletedInstance>('instance_delete', { id, deleteFiles }),
  duplicateInstance: (id: string) => call<R.Instance>('instance_duplicate', { id }),
  exportInstance: (id: string, destPath: string) => call<R.ArchiveSummary>('instance_export', { id, destPath }),
  importInstance: (path: string, name: string | null) => call<R.Instance>('instance_import', { path, name }),
  inspectArchive: (path: string) => call<R.ArchiveManifest>('instance_archive_inspect', { path }),
  launchInstance: (id: string) => call<R.GameProcess>('instance_launch', { id }),
  instanceLogTail: (id: string, lines = 200) => call<string>('instance_log_tail', { id, lines }),
  diagnosticsAnalyze: (args: DiagnosticsArgs) => call<R.Analysis>('diagnostics_analyze', { ...args }),
  aiStatus: () => call<R.AiStatus>('ai_status'),
  aiChat: (args: AiChatArgs) => call<R.ChatReply>('ai_chat', { ...args }),
  aiCancel: (conversationId: string) => call<boolean>('ai_cancel', { conversationId }),
  aiConversations: (query: string | null, limit = 60) => call<R.ConversationSummary[]>('ai_conversations', { query, limit }),
  aiConversation: (id: string) => call<R.ConversationDetail>('ai_conversation', { id }),
  aiConversationDelete: (id: string) => call<null>('ai_conversation_delete', { id }),
  aiToolApply: (args: AiToolApplyArgs) => call<R.ToolOutcome>('ai_tool_apply', { ...args }),
  aiActionUndo: (actionId: number) => call<string>('ai_action_undo', { actionId }),
  aiActionsRecent: (limit = 20) => call<R.ActionRecord[]>('ai_actions_recent', { limit }),
  searchMods: (args: SearchModsArgs) => call<R.SearchPage>('mods_search', { ...args }),
  installMod: (args: InstallModArgs) => call<R.ModInstallReport>('mods_install', { ...args }),
  addLocalMods: (args: AddLocalModsArgs) => call<R.ModInstallReport>('mods_add_local', { ...args }),
  mods: (instanceId: string) => call<R.InstalledMod[]>('mods_list', { instanceId }),
  toggleMod: (args: ToggleModArgs) => call<null>('mod_toggle', { ...args }),
  removeMod: (args: RemoveModArgs) => call<string>('mod_remove', { ...args }),
  checkModUpdates: (instanceId: string) => call<R.ModUpdate[]>('mods_check_updates', { instanceId }),
  searchModpacks: (args: SearchModpacksArgs) => call<R.SearchPage>('modpacks_search', { ...args }),
  installModpack: (args: InstallModpackArgs) => call<R.ModpackResult>('modpack_install', { ...args }),
  inspectModpack: (path: string) => call<R.ModpackInspection>('modpack_inspect', { path }),
  importModpack: (path: string, name: string | null) => call<R.ModpackResult>('modpack_import', { path, name }),
  importModpackArchive: (args: ImportModpackArchiveArgs) => call<R.ModpackResult>('modpack_import_archive', { ...args }),
  exportModpack: (instanceId: string, path: string) => call<R.ArchiveSummary>('modpack_export', { instanceId, path }),
  servers: () => call<R.Server[]>('servers_list'),
  createServer: (args: CreateServerArgs) => call<R.Server>('server_create', { ...args }),
  installServer: (id: string) => call<R.ServerInstallResult>('server_install', { id }),
  cancelServerInstall: (id: string) => call<boolean>('server_install_cancel', { id }),
  startServer: (id: string) => call<null>('server_start', { id }),
  stopServer: (id: string) => call<null>('server_stop', { id }),
  sendServerCommand: (id: string, line: string) => call<null>('server_command', { id, line }),
  serverLogTail: (id: string, lines = 200) => call<string>('server_log_tail', { id, lines }),
  serverProperties: (id: string) => call<R.PropertiesView>('server_properties', { id }),
  saveServerProperties: (id: string, values: R.PropertyEntry[]) =>
    call<R.PropertiesSaveResult>('server_properties_save', { id, values }),
  serverEula: (id: string) => call<R.EulaStatus>('server_eula', { id }),
  setServerEula: (id: string, accepted: boolean) => call<R.EulaStatus>('server_eula_accept', { id, accepted }),
  serverPlayers: (id: string) => call<R.Players>('server_players', { id }),
  addWhitelist: (id: string, name: string) => call<R.Players>('server_whitelist_add', { id, name }),
  removeWhitelist: (id: string, name: string) => call<R.Players>('server_whitelist_remove', { id, name }),
  addOp: (id: string, name: string) => call<R.Players>('server_op_add', { id, name }),
  removeOp: (id: string, name: string) => call<R.Players>('server_op_remove', { id, name }),
  backupServer: (id: string) => call<R.ArchiveSummary>('server_backup', { id }),
  deleteServer: (id: string) => call<string>('server_delete', { id }),
  authBegin: () => call<R.DeviceCodeView>('auth_begin'),
  authComplete: (args: AuthCompleteArgs) => call<R.AccountView>('auth_complete', { ...args }),
  authStatus: () => call<R.AccountView | null>('auth_status'),
  authResume: () => call<R.AccountView>('auth_resume'),
  authSignOut: () => call<null>('auth_sign_out'),
}

export type Api = typeof api
