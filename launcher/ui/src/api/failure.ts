// How a failed command reaches the page, and the two texts a toast shows for any caught failure.
import { translate } from '../i18n'

export type FailureValues = Readonly<Record<string, string>>

export class IpcFailure extends Error {
  readonly code: string
  readonly detail?: string
  // The named values of the codes the page words itself (a name, a folder, a size in bytes).
  readonly values?: FailureValues

  constructor(code: string, message: string, detail?: string, values?: FailureValues) {
    super(message)
    this.name = 'IpcFailure'
    this.code = code
    if (detail !== undefined) this.detail = detail
    if (values !== undefined) this.values = values
  }
}

function asText(value: unknown): string {
  if (typeof value === 'string') return value
  try {
    const json = JSON.stringify(value)
    return json === undefined ? String(value) : json
  } catch {
    return String(value)
  }
}

// Only a flat record of texts counts as values; anything else is left out.
function valuesOf(values: unknown): FailureValues | undefined {
  if (typeof values !== 'object' || values === null || Array.isArray(values)) return undefined
  const entries = Object.entries(values)
  return entries.every(([, value]) => typeof value === 'string') ? Object.fromEntries(entries) : undefined
}

// A command error record (anything with a `message`) keeps its three fields; any other rejection, such as the
// host's plain-text argument refusal, becomes code "unknown" with the value as its message.
export function toIpcFailure(rejection: unknown): IpcFailure {
  if (rejection instanceof IpcFailure) return rejection
  if (typeof rejection === 'object' && rejection !== null && 'message' in rejection) {
    const record = rejection as { code?: unknown; message: unknown; detail?: unknown; values?: unknown }
    const code = typeof record.code === 'string' && record.code !== '' ? record.code : 'unknown'
    const detail = record.detail === null || record.detail === undefined ? undefined : asText(record.detail)
    return new IpcFailure(code, asText(record.message), detail, valuesOf(record.values))
  }
  return new IpcFailure('unknown', asText(rejection))
}

// A start or a launch refused because the thing runs already (in another process, when this one did not know).
export function refusedAsRunning(failure: unknown): boolean {
  return failure instanceof IpcFailure && failure.code === 'already_running'
}

export interface FailureText {
  message: string
  detail?: string
}

// The codes any command on an instance or a server may answer whose sentence the page words itself, in the
// player's language, where the launcher's message is English; filled with the failure's values ("{name}").
const wordedCodes: ReadonlyMap<string, string> = new Map([
  ['instance_busy', 'common.instanceBusy'],
  ['server_busy', 'common.serverBusy'],
  ['server_runs_elsewhere', 'common.serverRunsElsewhere'],
  ['already_running', 'common.alreadyRunning'],
  ['folder_holds_mount', 'common.folderHoldsMount'],
  ['folder_is_mount_point', 'common.folderIsMountPoint'],
  ['mount_table_unreadable', 'common.mountTableUnreadable'],
])

// The codes whose sentence names the thing the command was about: worded with its name where the failure's values
// or the caller know it, else with the sentence that names none. A delete under way is answered to any command on
// the thing (a stop, a change, a launch), with no name in its values.
const namingCodes: ReadonlyMap<string, { named: string; unnamed: string }> = new Map([
  ['delete_under_way', { named: 'common.deleteUnderWay', unnamed: 'common.removalUnderWay' }],
])

function wordedMessage(failure: IpcFailure, name: string | undefined): string {
  const values = failure.values ?? {}
  const naming = namingCodes.get(failure.code)
  if (naming !== undefined) {
    const shownName = values.name ?? name
    return shownName === undefined ? translate(naming.unnamed) : translate(naming.named, { ...values, name: shownName })
  }
  const key = wordedCodes.get(failure.code)
  return key === undefined ? failure.message : translate(key, values)
}

// The detail, with the processes holding a run ("held by process 4242 (java)") worded in the player's language
// where the launcher named them in the values; any other detail as it came.
export function failureDetail(failure: IpcFailure): string | undefined {
  const holders = failure.values?.holders
  if (holders === undefined) return failure.detail
  return translate(failure.values?.holderCount === '1' ? 'common.heldByProcess' : 'common.heldByProcesses', { holders })
}

// `name` is the player's name for the instance or server the command was about, where the caller knows it.
export function failureText(failure: unknown, name?: string): FailureText {
  if (failure instanceof IpcFailure) {
    const message = wordedMessage(failure, name)
    const detail = failureDetail(failure)
    return detail === undefined ? { message } : { message, detail }
  }
  if (failure instanceof Error) return { message: failure.message }
  return { message: asText(failure) }
}
