// The page's one reactive state record and the operations on it. Views read `state` and call the operations,
// which with the store-level event listeners do nearly all the writing.
import { reactive } from 'vue'
import { api, type CreateInstanceArgs, type DiagnosticsArgs } from './api/commands'
import { events } from './api/events'
import { IpcFailure, failureText, refusedAsRunning } from './api/failure'
import type * as R from './api/records'
import { deleteFailureText } from './deleteFailure'
import { formatBytes } from './format'
import { translate } from './i18n'

export { formatBytes }

export type SectionId =
  | 'dashboard'
  | 'minecraft'
  | 'bedrock'
  | 'instances'
  | 'voxmere'
  | 'mods'
  | 'modpacks'
  | 'servers'
  | 'assistant'
  | 'downloads'
  | 'settings'

export type ToastLevel = 'error' | 'warning' | 'info' | 'success'

export interface Toast {
  id: number
  level: ToastLevel
  message: string
  detail?: string
}

export type UpdateCheckResult = R.UpdateCheck | { status: 'failed'; detail: string }

export type UpdateTransferStatus = 'downloading' | 'cancelling' | 'ready' | 'cancelled' | 'failed'

export interface UpdateTransfer {
  channel: R.UpdateChannel
  version: string
  status: UpdateTransferStatus
  progress: R.UpdateDownloadProgress
  error?: string
}

export const gameLogLimit = 400
export const errorToastMs = 9000
export const toastMs = 5000

export const state = reactive({
  section: 'dashboard' as SectionId,
  booting: true,
  bootError: null as string | null,
  system: null as R.SystemInfo | null,
  settings: null as R.Settings | null,
  instances: [] as R.Instance[],
  versions: [] as R.McVersion[],
  tasks: [] as R.DownloadTask[],
  activity: [] as R.ActivityEntry[],
  account: null as R.AccountView | null,
  ai: null as R.AiStatus | null,
  install: null as R.InstallProgress | null,
  installing: null as string | null,
  busy: {} as Record<string, boolean>,
  toasts: [] as Toast[],
  gameLog: {} as Record<string, string[]>,
  analysis: null as R.Analysis | null,
  updateChecks: {} as Partial<Record<R.UpdateChannel, UpdateCheckResult>>,
  updateTransfer: null as UpdateTransfer | null,
  updateHistory: [] as R.UpdateHistoryEntry[],
})

let toastCounter = 0
let listenersSubscribed = false

export function notify(level: ToastLevel, message: string, detail?: string): void {
  toastCounter += 1
  const toast: Toast = detail === undefined ? { id: toastCounter, level, message } : { id: toastCounter, level, message, detail }
  state.toasts.push(toast)
  setTimeout(() => dismiss(toast.id), level === 'error' ? errorToastMs : toastMs)
}

export function dismiss(id: number): void {
  const index = state.toasts.findIndex((toast) => toast.id === id)
  if (index >= 0) state.toasts.splice(index, 1)
}

export function notifyFailure(failure: unknown, level: ToastLevel = 'error'): void {
  const { message, detail } = failureText(failure)
  notify(level, message, detail)
}

// Runs one command under a busy key: a failure becomes an error toast and a null result, and the key is
// cleared whatever happens.
async function guarded<T>(key: string, run: () => Promise<T>): Promise<T | null> {
  state.busy[key] = true
  try {
    return await run()
  } catch (failure) {
    notifyFailure(failure)
    return null
  } finally {
    state.busy[key] = false
  }
}

// A delete started here takes the instance off the list before its files have moved: its card stays where it was, as
// "Removing…", until that delete answers (`finished` names the one that just did).
export async function loadInstances(finished?: string): Promise<void> {
  const instances = await guarded('instances', api.instances)
  if (!instances) return
  const listed = new Set(instances.map((instance) => instance.id))
  state.instances.forEach((instance, index) => {
    if (instance.id !== finished && instanceBeingRemoved(instance.id) && !listed.has(instance.id))
      instances.splice(Math.min(index, instances.length), 0, instance)
  })
  state.instances = instances
}

export async function loadVersions(): Promise<void> {
  const includeSnapshots = state.settings?.showSnapshots ?? false
  const versions = await guarded('versions', () => api.minecraftVersions(includeSnapshots, 120))
  if (versions) state.versions = versions
}

export async function loadTasks(): Promise<void> {
  const tasks = await guarded('tasks', () => api.downloadTasks(60))
  if (tasks) state.tasks = tasks
}

export async function loadActivity(): Promise<void> {
  const activity = await guarded('activity', () => api.activityRecent(30))
  if (activity) state.activity = activity
}

// Each status check takes the next number. Only the newest one counts: an older check that ends late (its address
// was changed meanwhile) shows neither its answer nor its failure, and leaves the busy state to the newer one.
let aiCheckCounter = 0

export async function loadAi(): Promise<void> {
  const check = ++aiCheckCounter
  const newest = () => check === aiCheckCounter
  state.busy.ai = true
  try {
    const ai = await api.aiStatus()
    if (newest()) state.ai = ai
  } catch (failure) {
    if (newest()) notifyFailure(failure)
  } finally {
    if (newest()) state.busy.ai = false
  }
}

async function loadAccount(): Promise<void> {
  state.account = await guarded('account', api.authStatus)
}

export async function loadUpdateHistory(): Promise<void> {
  const history = await guarded('updateHistory', api.updateHistory)
  if (history) state.updateHistory = history
}

export async function openUpdateInstallers(): Promise<void> {
  await guarded('updateInstallers', api.openUpdateInstallers)
}

export function setSection(section: SectionId): void {
  state.section = section
  // An empty list is asked for again, so a network that came back after a failure is seen at the next view; one
  // still on its way (a slow network at boot) is waited for, never asked for a second time.
  const versionsWanted = section === 'minecraft' || section === 'servers'
  if (versionsWanted && state.versions.length === 0 && !state.busy.versions) void loadVersions()
  if (section === 'downloads') void loadTasks()
  if (section === 'assistant' && state.ai === null && !state.busy.ai) void loadAi()
}

function failedCheckDetail(failure: unknown): string {
  if (failure instanceof IpcFailure) return `${failure.code}: ${failure.detail ?? failure.message}`
  return failureText(failure).message
}

export async function checkUpdates(channel: R.UpdateChannel, notifyUser = false): Promise<void> {
  if (state.busy.updates) return
  state.busy.updates = true
  delete state.updateChecks[channel]
  try {
    const result = await api.checkUpdates(channel)
    state.updateChecks[channel] = result
    const settings = state.settings
    if (notifyUser && result.status === 'available' && settings?.updateChannel === channel && settings.updateMode !== 'manual') {
      if (settings.updateMode === 'auto') void downloadUpdate(channel, result.version)
      else notify('info', translate('updates.available', { version: result.version }), translate('updates.openSettings'))
    }
  } catch (failure) {
    state.updateChecks[channel] = { status: 'failed', detail: failedCheckDetail(failure) }
  } finally {
    state.busy.updates = false
  }
}

export async function downloadUpdate(channel: R.UpdateChannel, version: string): Promise<void> {
  if (state.busy.updateDownload || state.busy.updateInstall) return
  state.busy.updateDownload = true
  state.updateTransfer = { channel, version, status: 'downloading', progress: { received: 0, total: null } }
  // The reactive proxy, so each progress message redraws the Settings view.
  const transfer = state.updateTransfer
  try {
    const finished = await api.downloadUpdate(channel, version, (progress) => {
      transfer.progress = { received: progress.received, total: progress.total }
    })
    if (finished) {
      transfer.status = 'ready'
      notify('info', `Orvane Launcher ${version} is ready to install`, 'Open Settings to confirm installation.')
    } else {
      transfer.status = 'cancelled'
    }
  } catch (failure) {
    const { message, detail } = failureText(failure)
    transfer.status = 'failed'
    transfer.error = detail ?? message
    notify('error', message, detail)
  } finally {
    state.busy.updateDownload = false
  }
}

export async function cancelUpdate(): Promise<void> {
  const transfer = state.updateTransfer
  if (!transfer || transfer.status !== 'downloading') return
  transfer.status = 'cancelling'
  const cancelled = await guarded('updateCancel', api.cancelUpdate)
  if (cancelled !== true && transfer.status === 'cancelling') transfer.status = 'downloading'
}

export async function installUpdate(): Promise<void> {
  const transfer = state.updateTransfer
  if (!transfer || transfer.status !== 'ready' || state.busy.updateInstall || state.busy.updateDownload) return
  const installed = await guarded('updateInstall', () => api.installUpdate(transfer.channel, transfer.version))
  if (installed) {
    state.updateTransfer = null
    notify('success', 'Update applied', 'Restart Orvane Launcher to finish.')
  }
  await loadUpdateHistory()
}

// The record the launcher stored (sanitised), or null when the save failed. The version list reloads for the
// snapshot choice without holding the caller: it needs the network.
export async function saveSettings(settings: R.Settings): Promise<R.Settings | null> {
  const saved = await guarded('settings', () => api.settingsSave(settings))
  if (!saved) return null
  const addressChanged = state.settings !== null && saved.settings.aiEndpoint !== state.settings.aiEndpoint
  state.settings = saved.settings
  for (const warning of saved.warnings) notify('warning', `${warning.field}: ${warning.message}`)
  notify('success', 'Settings saved')
  void loadVersions()
  // The model status shown is the old address's until it is checked at the new one.
  if (addressChanged) void loadAi()
  return saved.settings
}

export async function createInstance(args: CreateInstanceArgs): Promise<R.Instance | null> {
  const created = await guarded('create-instance', () => api.createInstance(args))
  if (!created) return null
  notify('success', `Created ${created.instance.name}`)
  if (created.needsInstall) {
    notify('info', 'The game version for this instance is not installed yet', 'Open Minecraft and install it, then launch.')
  }
  await loadInstances()
  return created.instance
}

// Whether a delete of the instance is waiting for its answer: its card, Home and Mods keep its actions off, and no
// view selects it.
export function instanceBeingRemoved(id: string): boolean {
  return state.busy[`delete-${id}`] === true
}

// Whether a view may keep the instance selected: it is listed, and no delete of it is under way.
export function instanceSelectable(id: string): boolean {
  return state.instances.some((instance) => instance.id === id) && !instanceBeingRemoved(id)
}

// The same for a server. The mark lives here rather than in the Servers view, so the view shown again while a delete
// runs still knows it.
const serverRemovalKey = (id: string) => `delete-server-${id}`

export function serverBeingRemoved(id: string): boolean {
  return state.busy[serverRemovalKey(id)] === true
}

export function beginServerRemoval(id: string): void {
  state.busy[serverRemovalKey(id)] = true
}

export function endServerRemoval(id: string): void {
  delete state.busy[serverRemovalKey(id)]
}

function removedDetail(deleted: R.DeletedInstance): string | undefined {
  if (!deleted.backupPath) return undefined
  if (deleted.linkedTo) return translate('instances.linkMovedFilesStay', { path: deleted.backupPath, linkTarget: deleted.linkedTo })
  return translate('instances.filesMovedTo', { path: deleted.backupPath })
}

// The instance stays marked until the list has come again, so its card never shows its actions again when it is
// gone. The list is read after a failure too: one that came after the unlisting leaves the instance off it.
export async function deleteInstance(id: string, deleteFiles: boolean): Promise<void> {
  const key = `delete-${id}`
  const name = state.instances.find((instance) => instance.id === id)?.name ?? id
  state.busy[key] = true
  try {
    const deleted = await api.deleteInstance(id, deleteFiles)
    if (deleted.backupPath) notify('success', translate('instances.instanceRemoved'), removedDetail(deleted))
    else notify('success', translate('instances.removedFilesKept'))
  } catch (failure) {
    const { message, detail } = deleteFailureText(failure, name)
    notify('error', message, detail)
  } finally {
    await loadInstances(id)
    state.busy[key] = false
  }
}

export async function duplicateInstance(id: string): Promise<void> {
  const copy = await guarded(`duplicate-${id}`, () => api.duplicateInstance(id))
  if (!copy) return
  notify('success', `Duplicated as ${copy.name}`)
  await loadInstances()
}

// A launch refused as already running (another process runs the game) reads the list too: the card shows the run
// then, with Launch off.
export async function launch(id: string): Promise<void> {
  const key = `launch-${id}`
  state.busy[key] = true
  let changed = false
  try {
    const process = await api.launchInstance(id)
    notify('success', 'Minecraft is starting', `PID ${process.pid}`)
    changed = true
  } catch (failure) {
    notifyFailure(failure)
    changed = refusedAsRunning(failure)
  } finally {
    state.busy[key] = false
  }
  if (changed) await loadInstances()
}

export async function installVersion(mcVersion: string, loader: string, loaderVersion: string | null): Promise<void> {
  if (state.installing) return
  state.installing = `${mcVersion}:${loader}`
  state.install = null
  try {
    const summary = await api.installVersion(mcVersion, loader, loaderVersion)
    const detail =
      summary.method === 'installer'
        ? "Installed by the loader's own official installer"
        : `${summary.filesDownloaded} files, ${formatBytes(summary.bytes)}`
    notify('success', `${summary.versionId} installed`, detail)
    await Promise.all([loadVersions(), loadInstances(), loadTasks(), loadActivity()])
  } catch (failure) {
    const { message, detail } = failureText(failure)
    notify('error', `Install failed: ${message}`, detail)
  } finally {
    state.installing = null
    state.install = null
  }
}

export async function cancelInstall(mcVersion: string, loader: string): Promise<void> {
  await guarded('cancel-install', () => api.cancelInstall(mcVersion, loader))
  notify('info', 'Cancelling the install…')
}

export async function analyze(args: DiagnosticsArgs): Promise<R.Analysis | null> {
  const analysis = await guarded('analyze', () => api.diagnosticsAnalyze(args))
  if (analysis) state.analysis = analysis
  return analysis
}

export function signIn(): Promise<R.DeviceCodeView | null> {
  return guarded('auth-start', api.authBegin)
}

export async function completeSignIn(deviceCode: string, expiresIn: number, interval: number): Promise<R.AccountView | null> {
  const account = await guarded('auth-complete', () => api.authComplete({ deviceCode, expiresIn, interval }))
  if (!account) return null
  state.account = account
  notify('success', `Signed in as ${account.name}`)
  await loadActivity()
  return account
}

export async function signOut(): Promise<void> {
  await guarded('auth-sign-out', api.authSignOut)
  state.account = null
  notify('info', 'Signed out')
}

function onGameLog(payload: R.GameLogLine): void {
  const lines = state.gameLog[payload.instanceId] ?? []
  lines.push(payload.line)
  if (lines.length > gameLogLimit) lines.splice(0, lines.length - gameLogLimit)
  state.gameLog[payload.instanceId] = lines
}

function onGameExited(payload: R.GameExited): void {
  const name = state.instances.find((instance) => instance.id === payload.instanceId)?.name ?? 'Game'
  if (payload.success) {
    notify('info', `${name} closed after ${payload.seconds}s`)
  } else {
    notify('warning', `${name} exited with code ${payload.code ?? 'unknown'}`, 'Open the log or use Diagnostics to see why.')
  }
  void loadInstances()
  void loadActivity()
}

function onSystemDetails(payload: R.SystemDetails): void {
  if (!state.system) return
  state.system.hardware = payload.hardware
  state.system.java = payload.java
  state.system.recommendedMemoryMb = payload.recommendedMemoryMb
}

function onServerState(payload: R.ServerStateEvent): void {
  if (payload.state === 'installing' && state.section === 'downloads' && !state.busy.tasks) void loadTasks()
}

async function subscribeStoreListeners(): Promise<void> {
  if (listenersSubscribed) return
  await Promise.all([
    // Only the store's own install has a bar; an event that comes after it ended would show it again.
    events.installProgress((payload) => {
      if (state.installing !== null) state.install = payload
    }),
    events.serverState(onServerState),
    events.gameLog(onGameLog),
    events.systemDetails(onSystemDetails),
    events.gameExited(onGameExited),
  ])
  listenersSubscribed = true
}

export async function initialize(): Promise<void> {
  state.booting = true
  state.bootError = null
  try {
    const [system, settings] = await Promise.all([api.systemInfo(false), api.settingsGet()])
    state.system = system
    state.settings = settings
    if (settings.updateMode !== 'manual') void checkUpdates(settings.updateChannel, true)
    // The version list needs the network: it starts with the local loads but the boot does not wait for it, so a
    // silent network never keeps installed games from launching. The views show its own busy state.
    void loadVersions()
    await Promise.all([loadInstances(), loadActivity(), loadAccount(), loadTasks()])
    await subscribeStoreListeners()
  } catch (failure) {
    state.bootError = failureText(failure).message
  } finally {
    state.booting = false
  }
}
