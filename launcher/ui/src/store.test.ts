import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { GameLogLine } from './api/records'
import { createFakeHost, deferred, type FakeHost, type Handler } from './testing/fakeHost'
import { sampleInstance, sampleSettings, sampleSystem } from './testing/records'

type Store = typeof import('./store')

// The store is one module-level record, so each test loads a fresh copy bound to its own fake host.
async function loadStore(handlers: Record<string, Handler> = {}): Promise<{ store: Store; host: FakeHost }> {
  vi.resetModules()
  const host = createFakeHost({
    system_info: () => sampleSystem(),
    settings_get: () => sampleSettings(),
    instances_list: () => [],
    activity_recent: () => [],
    auth_status: () => null,
    minecraft_versions: () => [],
    download_tasks: () => [],
    ...handlers,
  })
  const { setHostBridge } = await import('./api/bridge')
  setHostBridge(host)
  return { store: await import('./store'), host }
}

const storeEvents = ['install:progress', 'server:state', 'game:log', 'system:details', 'game:exited']

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('notify and dismiss', () => {
  it('keeps an error toast 9 seconds and any other toast 5 seconds', async () => {
    const { store } = await loadStore()
    store.notify('error', 'broken', 'detail')
    store.notify('success', 'done')
    expect(store.state.toasts.map((toast) => toast.id)).toEqual([1, 2])
    vi.advanceTimersByTime(5000)
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['broken'])
    vi.advanceTimersByTime(4000)
    expect(store.state.toasts).toEqual([])
  })

  it('removes a clicked toast at once and ignores its timer later', async () => {
    const { store } = await loadStore()
    store.notify('info', 'first')
    store.notify('info', 'second')
    store.dismiss(1)
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['second'])
    store.notify('info', 'third')
    vi.advanceTimersByTime(5000)
    expect(store.state.toasts).toEqual([])
  })
})

describe('initialize', () => {
  it('stops at the error screen when the settings cannot be read, with no listeners', async () => {
    const { store, host } = await loadStore({
      settings_get: () => {
        throw { code: 'database', message: 'database error: locked', detail: null }
      },
    })
    await store.initialize()
    expect(store.state.booting).toBe(false)
    expect(store.state.bootError).toBe('database error: locked')
    for (const event of storeEvents) expect(host.listenerCount(event)).toBe(0)
    expect(host.callsOf('instances_list')).toEqual([])
  })

  it('shows one toast for a failed load and carries on', async () => {
    const { store, host } = await loadStore({
      instances_list: () => {
        throw { code: 'database', message: 'database error: gone' }
      },
    })
    await store.initialize()
    expect(store.state.bootError).toBeNull()
    expect(store.state.instances).toEqual([])
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([['error', 'database error: gone']])
    for (const event of storeEvents) expect(host.listenerCount(event)).toBe(1)
    expect(host.callsOf('activity_recent')).toEqual([{ limit: 30 }])
    expect(host.callsOf('minecraft_versions')).toEqual([{ includeSnapshots: false, limit: 120 }])
    expect(host.callsOf('download_tasks')).toEqual([{ limit: 60 }])
  })

  it('ends without waiting for the version list, which fills in when it arrives', async () => {
    const versions = deferred<unknown>()
    const { store } = await loadStore({
      instances_list: () => [sampleInstance('a-1', 'Alpha')],
      minecraft_versions: () => versions.promise,
    })
    await store.initialize()
    expect(store.state.booting).toBe(false)
    expect(store.state.instances.map((instance) => instance.name)).toEqual(['Alpha'])
    expect(store.state.busy.versions).toBe(true)
    versions.resolve([{ id: '1.21.4', versionType: 'release', releaseTime: null, installed: true }])
    await vi.waitFor(() => expect(store.state.busy.versions).toBe(false))
    expect(store.state.versions.map((version) => version.id)).toEqual(['1.21.4'])
  })

  it.each([
    { updateMode: 'manual' as const, checks: 0, toasts: [], downloads: 0 },
    { updateMode: 'notify' as const, checks: 1, toasts: ['Orvane Launcher 2.0.0 is available'], downloads: 0 },
    { updateMode: 'auto' as const, checks: 1, toasts: [], downloads: 1 },
  ])('update mode $updateMode', async ({ updateMode, checks, toasts, downloads }) => {
    const download = deferred<boolean>()
    const { store, host } = await loadStore({
      settings_get: () => sampleSettings({ updateMode, updateChannel: 'experimental' }),
      update_check: () => ({ status: 'available', version: '2.0.0' }),
      update_download: () => download.promise,
    })
    await store.initialize()
    await vi.waitFor(() => expect(store.state.busy.updates).toBeFalsy())
    expect(host.callsOf('update_check')).toEqual(Array(checks).fill({ channel: 'experimental' }))
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(toasts)
    expect(host.callsOf('update_download')).toHaveLength(downloads)
  })
})

describe('guarded operations', () => {
  it('keep the old value when the command fails and clear the busy key', async () => {
    const { store, host } = await loadStore()
    host.handlers.instances_list = () => [sampleInstance('a-1', 'Alpha')]
    await store.loadInstances()
    host.handlers.instances_list = () => {
      throw 'invalid args `x` for command `instances_list`: nope'
    }
    await store.loadInstances()
    expect(store.state.instances.map((instance) => instance.name)).toEqual(['Alpha'])
    expect(store.state.busy.instances).toBe(false)
    expect(store.state.toasts[0]).toMatchObject({ level: 'error', message: 'invalid args `x` for command `instances_list`: nope' })
    expect(store.state.toasts[0]?.detail).toBeUndefined()
  })

  it('save settings: warning toasts, then success, then the version list again', async () => {
    const { store, host } = await loadStore({
      settings_save: (args) => ({
        settings: { ...(args.settings as object), offlineUsername: 'Player' },
        warnings: [{ field: 'offlineUsername', message: 'replaced an invalid name' }],
      }),
    })
    await store.saveSettings(sampleSettings({ offlineUsername: 'bad name', showSnapshots: true }))
    expect(store.state.settings?.offlineUsername).toBe('Player')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([
      ['warning', 'offlineUsername: replaced an invalid name'],
      ['success', 'Settings saved'],
    ])
    expect(host.callsOf('minecraft_versions')).toEqual([{ includeSnapshots: true, limit: 120 }])
  })

  it('checks the model again at once when the saved address changes, and shows no late answer of the old one', async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = []
    const { store, host } = await loadStore({
      settings_save: (args) => ({ settings: args.settings, warnings: [] }),
      ai_status: () => {
        answers.push(deferred<unknown>())
        return answers.at(-1)!.promise
      },
    })
    const status = (endpoint: string, available: boolean) => ({ available, endpoint, models: [], error: null, hint: null })
    store.state.settings = sampleSettings({ aiEndpoint: 'http://127.0.0.1:11434' })
    const firstCheck = store.loadAi()
    await store.saveSettings(sampleSettings({ aiEndpoint: 'http://127.0.0.1:11434', aiModel: 'other' }))
    expect(host.callsOf('ai_status')).toHaveLength(1)

    await store.saveSettings(sampleSettings({ aiEndpoint: 'http://127.0.0.1:11500' }))
    expect(host.callsOf('ai_status')).toHaveLength(2)
    answers[1]!.resolve(status('http://127.0.0.1:11500', true))
    await vi.waitFor(() => expect(store.state.ai?.endpoint).toBe('http://127.0.0.1:11500'))
    answers[0]!.resolve(status('http://127.0.0.1:11434', false))
    await firstCheck
    expect(store.state.ai).toEqual(status('http://127.0.0.1:11500', true))
  })

  it('leaves the busy state and the toasts to the newest model check: an older one ending late changes nothing', async () => {
    const answers: ReturnType<typeof deferred<unknown>>[] = []
    const { store } = await loadStore({
      ai_status: () => {
        answers.push(deferred<unknown>())
        return answers.at(-1)!.promise
      },
    })
    const status = (available: boolean) => ({ available, endpoint: 'http://127.0.0.1:11434', models: [], error: null, hint: null })
    // The older check fails while the newer one still runs, then the newer one's failure is the one shown.
    const older = store.loadAi()
    const newer = store.loadAi()
    answers[0]!.reject(new Error('the old address did not answer'))
    await older
    expect(store.state.busy.ai).toBe(true)
    expect(store.state.toasts).toEqual([])
    answers[1]!.reject(new Error('the new address did not answer'))
    await newer
    expect(store.state.busy.ai).toBe(false)
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['the new address did not answer'])

    // The older check ends after the newer one has answered: neither its failure nor its answer shows.
    store.dismiss(store.state.toasts[0]!.id)
    type Ending = (answer: (typeof answers)[number]) => void
    const lateEndings: Ending[] = [(answer) => answer.reject(new Error('late')), (answer) => answer.resolve(status(false))]
    for (const endLate of lateEndings) {
      const stale = store.loadAi()
      const current = store.loadAi()
      answers.at(-1)!.resolve(status(true))
      await current
      endLate(answers.at(-2)!)
      await stale
      expect(store.state.ai).toEqual(status(true))
      expect(store.state.busy.ai).toBe(false)
      expect(store.state.toasts).toEqual([])
    }
  })

  it('sign-out ends with no account and the toast even when the command fails', async () => {
    const { store } = await loadStore()
    store.state.account = { uuid: 'u', name: 'Alex', xuid: null, persistent: true, sessionActive: true }
    await store.signOut()
    expect(store.state.account).toBeNull()
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['command auth_sign_out not found', 'Signed out'])
  })
})

describe('installVersion', () => {
  it('runs one install at a time and reports the files and size', async () => {
    const install = deferred<unknown>()
    const { store, host } = await loadStore({ version_install: () => install.promise })
    const first = store.installVersion('1.21.4', 'vanilla', null)
    await store.installVersion('1.20.1', 'fabric', '0.16.9')
    expect(store.state.installing).toBe('1.21.4:vanilla')
    expect(host.callsOf('version_install')).toEqual([{ mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null }])
    install.resolve({ versionId: '1.21.4', filesDownloaded: 12, bytes: 1536, method: 'direct' })
    await first
    expect(store.state.installing).toBeNull()
    expect(store.state.toasts[0]).toMatchObject({ message: '1.21.4 installed', detail: '12 files, 1.5 kB' })
  })

  it('names the failure in the toast and clears the progress', async () => {
    const { store } = await loadStore({
      version_install: () => {
        throw { code: 'network', message: 'network error: reset', detail: 'while fetching the client' }
      },
    })
    store.state.install = { versionId: 'x', stage: 'download', label: '', bytesDone: 0, bytesTotal: 0, filesDone: 0, filesTotal: 0 }
    await store.installVersion('1.21.4', 'vanilla', null)
    expect(store.state.toasts[0]).toMatchObject({ message: 'Install failed: network error: reset', detail: 'while fetching the client' })
    expect(store.state.install).toBeNull()
  })
})

describe('install progress', () => {
  it('shows the running install and ignores an event that comes after it ended', async () => {
    const install = deferred<unknown>()
    const { store, host } = await loadStore({ version_install: () => install.promise })
    await store.initialize()
    const progress = (stage: string) => ({
      versionId: '1.21.4', stage, label: '', bytesDone: 1, bytesTotal: 2, filesDone: 1, filesTotal: 2,
    })
    const running = store.installVersion('1.21.4', 'vanilla', null)
    host.emit('install:progress', progress('version'))
    expect(store.state.install).toMatchObject({ stage: 'version' })
    install.resolve({ versionId: '1.21.4', filesDownloaded: 2, bytes: 2, method: 'direct' })
    await running
    host.emit('install:progress', progress('done'))
    expect(store.state.install).toBeNull()
    expect(store.state.installing).toBeNull()
  })
})

describe('setSection', () => {
  it('reloads downloads every time and versions only when empty', async () => {
    const { store, host } = await loadStore()
    store.setSection('downloads')
    store.setSection('downloads')
    store.state.versions = [{ id: '1.21.4', versionType: 'release', releaseTime: null, installed: false }]
    store.setSection('minecraft')
    expect(host.callsOf('download_tasks')).toHaveLength(2)
    expect(host.callsOf('minecraft_versions')).toHaveLength(0)
    expect(store.state.section).toBe('minecraft')
  })

  it('does not ask for the version list again while one is on its way', async () => {
    const versions = deferred<unknown>()
    const { store, host } = await loadStore({ minecraft_versions: () => versions.promise })
    void store.loadVersions()
    store.setSection('minecraft')
    expect(host.callsOf('minecraft_versions')).toHaveLength(1)
    versions.resolve([])
    await vi.waitFor(() => expect(store.state.busy.versions).toBe(false))
    store.setSection('minecraft')
    expect(host.callsOf('minecraft_versions')).toHaveLength(2)
  })

  it('asks again at the next view after a failed list, one request at a time', async () => {
    let failing = true
    let answer = deferred<unknown>()
    const { store, host } = await loadStore({
      minecraft_versions: async () => {
        await answer.promise
        if (failing) throw { code: 'http', message: 'no data received for 10000 ms' }
        return [{ id: '1.21.4', versionType: 'release', releaseTime: null, installed: false }]
      },
    })
    void store.loadVersions()
    for (const section of ['minecraft', 'servers', 'dashboard', 'minecraft'] as const) store.setSection(section)
    expect(host.callsOf('minecraft_versions')).toHaveLength(1)
    answer.resolve(null)
    await vi.waitFor(() => expect(store.state.busy.versions).toBe(false))
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['no data received for 10000 ms'])

    // The network is back: the next view that shows the list asks once, and the list fills in.
    failing = false
    answer = deferred<unknown>()
    store.setSection('dashboard')
    expect(host.callsOf('minecraft_versions')).toHaveLength(1)
    store.setSection('servers')
    store.setSection('minecraft')
    expect(host.callsOf('minecraft_versions')).toHaveLength(2)
    answer.resolve(null)
    await vi.waitFor(() => expect(store.state.versions.map((version) => version.id)).toEqual(['1.21.4']))
  })
})

describe('update flow', () => {
  it('records a failed check with its code and detail, without a toast', async () => {
    const { store } = await loadStore({
      update_check: () => {
        throw { code: 'network', message: 'network error: offline', detail: 'feed unreachable' }
      },
    })
    await store.checkUpdates('stable')
    expect(store.state.updateChecks.stable).toEqual({ status: 'failed', detail: 'network: feed unreachable' })
    expect(store.state.toasts).toEqual([])
  })

  it('follows the download, goes back to downloading when a cancel is refused, and installs when ready', async () => {
    const download = deferred<boolean>()
    let report: ((message: unknown) => void) | undefined
    const { store, host } = await loadStore({
      update_download: (_args, options) => {
        report = options?.onProgress
        return download.promise
      },
      update_cancel: () => false,
      update_install: () => true,
      update_history: () => [],
    })
    const running = store.downloadUpdate('stable', '2.0.0')
    report?.({ received: 512, total: 2048 })
    expect(store.state.updateTransfer?.progress).toEqual({ received: 512, total: 2048 })
    await store.cancelUpdate()
    expect(store.state.updateTransfer?.status).toBe('downloading')
    download.resolve(true)
    await running
    expect(store.state.updateTransfer?.status).toBe('ready')
    await store.installUpdate()
    expect(host.callsOf('update_install')).toEqual([{ channel: 'stable', version: '2.0.0' }])
    expect(store.state.updateTransfer).toBeNull()
    expect(store.state.toasts.map((toast) => toast.message)).toEqual([
      'Orvane Launcher 2.0.0 is ready to install',
      'Update applied',
    ])
  })
})

describe('store-level listeners', () => {
  it('keep the last 400 game lines per instance', async () => {
    const { store, host } = await loadStore()
    await store.initialize()
    for (let index = 0; index < 401; index += 1) {
      const line: GameLogLine = { instanceId: 'a-1', line: `line ${index}`, stream: 'stdout' }
      host.emit('game:log', line)
    }
    const log = store.state.gameLog['a-1'] ?? []
    expect(log).toHaveLength(400)
    expect(log[0]).toBe('line 1')
  })

  it('name the instance that exited, or "Game" when it is no longer listed', async () => {
    const { store, host } = await loadStore({ instances_list: () => [sampleInstance('a-1', 'Alpha')] })
    await store.initialize()
    host.emit('game:exited', { instanceId: 'a-1', code: 0, success: true, seconds: 42 })
    host.emit('game:exited', { instanceId: 'gone', code: null, success: false, seconds: 3 })
    host.emit('game:exited', { instanceId: 'gone', code: null, success: true, seconds: 7 })
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['info', 'Alpha closed after 42s', undefined],
      ['warning', 'Game exited with code unknown', 'Open the log or use Diagnostics to see why.'],
      ['info', 'Game closed after 7s', undefined],
    ])
  })

  it('read the activity again when a game ends, which records its exit', async () => {
    const exit = { id: 7, at: '2026-01-02T03:04:05Z', level: 'info', source: 'launch', message: 'Alpha exited', details: null }
    let stored: (typeof exit)[] = []
    const { store, host } = await loadStore({ activity_recent: () => stored })
    await store.initialize()
    stored = [exit]
    host.emit('game:exited', { instanceId: 'a-1', code: 0, success: true, seconds: 42 })
    await vi.waitFor(() => expect(store.state.activity).toEqual([exit]))
  })

  it('reload the download list when a server starts installing while Downloads is open', async () => {
    const { store, host } = await loadStore()
    await store.initialize()
    const installing = { serverId: 's-1', state: 'installing', detail: null, exitCode: null }
    host.emit('server:state', installing)
    store.state.section = 'downloads'
    host.emit('server:state', { ...installing, state: 'running' })
    host.emit('server:state', installing)
    await vi.waitFor(() => expect(store.state.busy.tasks).toBe(false))
    // One load at boot, one for the install seen while Downloads was open.
    expect(host.callsOf('download_tasks')).toHaveLength(2)
  })

  it('patch the system record only once it has arrived', async () => {
    const { store, host } = await loadStore()
    await store.initialize()
    const java = [{ path: '/jdk/bin/java', version: '21', major: 21, vendor: 'Temurin', arch: 'x86_64', source: 'launcher' }]
    host.emit('system:details', { hardware: sampleSystem().hardware, java, recommendedMemoryMb: 6144 })
    expect(store.state.system?.java).toEqual(java)
    expect(store.state.system?.recommendedMemoryMb).toBe(6144)
    expect(store.state.system?.appVersion).toBe('1.2.3')
  })
})
