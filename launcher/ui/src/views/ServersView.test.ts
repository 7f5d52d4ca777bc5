import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { MessageBoxRequest } from '../api/bridge'
import type { McVersion, Players, PropertiesSaveResult, Server } from '../api/records'
import { reloadIntervalMs } from '../composables/useReloadWhile'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { button, toasts } from '../testing/viewQueries'

const versions: McVersion[] = [
  { id: '1.21.4', versionType: 'release', releaseTime: null, installed: true },
  { id: '1.20.4', versionType: 'release', releaseTime: null, installed: false },
]

function server(id: string, name: string, overrides: Partial<Server> = {}): Server {
  return {
    id,
    name,
    software: 'paper',
    mcVersion: '1.21.4',
    build: null,
    port: 25565,
    memoryMb: 4096,
    installed: true,
    eulaAccepted: true,
    state: 'stopped',
    running: false,
    runsElsewhere: false,
    ...overrides,
  }
}

const noPlayers: Players = { whitelist: [], ops: [], onlineMode: true, running: false }

// The view over a fake host answering the selected server's four loads; message boxes answer the queued indexes.
async function mountServers(list: Server[], handlers: Record<string, Handler> = {}, boxAnswers: (number | null)[] = []) {
  vi.resetModules()
  const host = createFakeHost({
    servers_list: () => list.map((entry) => ({ ...entry })),
    server_properties: () => ({ entries: [{ key: 'motd', value: 'Hi' }], issues: [] }),
    server_eula: () => ({ accepted: false, url: 'https://example.invalid/eula' }),
    server_players: () => noPlayers,
    server_log_tail: (args) => `tail of ${String(args.id)}\nsecond line`,
    ...handlers,
  })
  const boxes: MessageBoxRequest[] = []
  host.messageBox = async (box) => {
    boxes.push(box)
    return boxAnswers.shift() ?? null
  }
  const opened: string[] = []
  host.openUrl = async (url) => {
    opened.push(url)
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.versions = versions
  const { default: ServersView } = await import('./ServersView.vue')
  const wrapper = mount(ServersView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, boxes, opened }
}

type Mounted = Awaited<ReturnType<typeof mountServers>>

function consoleText(wrapper: Mounted['wrapper']): string {
  return wrapper.get('[data-testid="server-console"]').text()
}

async function manage(wrapper: Mounted['wrapper'], id: string) {
  await wrapper.get(`[data-testid="server-${id}"] button[name="manage"]`).trigger('click')
  await flushPromises()
}

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('ServersView list and selection', () => {
  it('selects the first server and loads its properties, EULA, players and last 300 log lines', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha'), server('b', 'Beta')])
    for (const name of ['server_properties', 'server_eula', 'server_players']) expect(host.callsOf(name)).toEqual([{ id: 'a' }])
    expect(host.callsOf('server_log_tail')).toEqual([{ id: 'a', lines: 300 }])
    expect(wrapper.get('[data-testid="server-panel"]').text()).toContain('Alpha')
    expect(consoleText(wrapper)).toBe('tail of a\nsecond line')
  })

  it('shows the empty state without servers', async () => {
    const { wrapper, host } = await mountServers([])
    expect(wrapper.text()).toContain('No servers yet')
    expect(wrapper.find('[data-testid="server-panel"]').exists()).toBe(false)
    expect(host.callsOf('server_properties')).toEqual([])
  })

  it('keeps live console lines when a server is selected again and uses the tail only for an empty console', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha'), server('b', 'Beta')])
    host.emit('server:log', { serverId: 'a', line: 'live line', stream: 'stdout' })
    await manage(wrapper, 'b')
    expect(consoleText(wrapper)).toBe('tail of b\nsecond line')
    await manage(wrapper, 'a')
    expect(consoleText(wrapper)).toBe('tail of a\nsecond line\nlive line')
  })

  it('holds at most 2,000 console lines, dropping the oldest', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha')], { server_log_tail: () => '' })
    for (let index = 1; index <= 2001; index += 1) host.emit('server:log', { serverId: 'a', line: `line ${index}`, stream: 'stdout' })
    await flushPromises()
    const lines = consoleText(wrapper).split('\n')
    expect(lines).toHaveLength(2000)
    expect([lines[0], lines.at(-1)]).toEqual(['line 2', 'line 2001'])
  })

  it('keeps the newest console line in sight unless the player scrolled up to older ones', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha')])
    // The page lays nothing out here: the pane is 320 pixels of 1,000.
    const pane = wrapper.get('[data-testid="server-console"]').element as HTMLElement
    let top = 0
    Object.defineProperty(pane, 'clientHeight', { value: 320 })
    Object.defineProperty(pane, 'scrollHeight', { value: 1000 })
    Object.defineProperty(pane, 'scrollTop', { get: () => top, set: (value: number) => (top = value) })
    const line = async (text: string) => {
      host.emit('server:log', { serverId: 'a', line: text, stream: 'stdout' })
      await flushPromises()
    }
    await line('first')
    expect(top).toBe(1000)
    top = 200
    await wrapper.get('[data-testid="server-console"]').trigger('scroll')
    await line('second')
    expect(top).toBe(200)
    top = 680
    await wrapper.get('[data-testid="server-console"]').trigger('scroll')
    await line('third')
    expect(top).toBe(1000)
  })

  it('follows state events: running enables Stop and the console, crashed shows an error toast', async () => {
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha')])
    const card = () => wrapper.get('[data-testid="server-a"]')
    expect(card().get('button[name="stop"]').attributes('disabled')).toBeDefined()
    host.emit('server:state', { serverId: 'a', state: 'running', detail: null, exitCode: null })
    await flushPromises()
    expect(card().get('[data-testid="server-state"]').text()).toBe('Running')
    expect(card().get('button[name="stop"]').attributes('disabled')).toBeUndefined()
    expect(card().get('button[name="start"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('input[name="command"]').attributes('disabled')).toBeUndefined()

    host.emit('server:state', { serverId: 'a', state: 'crashed', detail: 'exit code 1', exitCode: 1 })
    await flushPromises()
    expect(card().get('[data-testid="server-state"]').text()).toBe('Crashed')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', 'Alpha crashed', 'exit code 1'],
    ])
  })

  // A stop from here of a run another process started ends with the run going on when a process that left the
  // server's group holds it: the card went back to Running with no word of why.
  it('says a stop did not end the run and names what holds it', async () => {
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha', { state: 'running', running: true })])
    for (const [state, detail] of [['stopping', null], ['running', 'held by process 4242 (sh)']] as const)
      host.emit('server:state', { serverId: 'a', state, detail, exitCode: null })
    await flushPromises()
    expect(wrapper.get('[data-testid="server-a"] [data-testid="server-state"]').text()).toBe('Running')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', 'Alpha did not stop', 'held by process 4242 (sh)'],
    ])
  })

  // Started by orvane-cmd or a second launcher, a server showed Stopped with Stop greyed out and Start enabled, and
  // Start ran it a second time. The list answers it running; the view reads the list again when the player returns.
  it('shows a server another process runs as running, read again when the player comes back to the window', async () => {
    const list = [server('a', 'Alpha'), server('b', 'Beta', { state: 'running', running: true })]
    const { host, wrapper } = await mountServers(list, { servers_list: () => list.map((entry) => ({ ...entry })) })
    const card = (id: string) => wrapper.get(`[data-testid="server-${id}"]`)
    const shown = (id: string) => [
      card(id).get('[data-testid="server-state"]').text(),
      card(id).get('button[name="stop"]').attributes('disabled') === undefined,
      card(id).get('button[name="start"]').attributes('disabled') === undefined,
    ]
    expect(shown('b')).toEqual(['Running', true, false])
    expect(shown('a')).toEqual(['Stopped', false, true])

    list[0] = server('a', 'Alpha', { state: 'running', running: true })
    window.dispatchEvent(new Event('focus'))
    await flushPromises()
    expect(host.callsOf('servers_list')).toHaveLength(2)
    expect(shown('a')).toEqual(['Running', true, false])
  })

  it('shows a server another process deletes as being removed, not running, with Stop and every action off', async () => {
    const list = [server('a', 'Alpha', { deleting: true }), server('b', 'Beta', { state: 'running', running: true })]
    const { wrapper } = await mountServers(list)
    const card = wrapper.get('[data-testid="server-a"]')
    expect(card.get('[data-testid="server-state"]').text()).toBe('Removing…')
    expect(card.attributes('aria-busy')).toBe('true')
    for (const name of ['stop', 'start', 'delete', 'backup']) {
      expect(card.get(`button[name="${name}"]`).attributes('disabled'), name).toBeDefined()
    }
    expect(card.find('button[name="install-jar"]').exists()).toBe(false)
    expect(wrapper.get('[data-testid="server-b"] button[name="stop"]').attributes('disabled')).toBeUndefined()
  })

  // Its folder on its way out, the list answers the server neither installed nor accepted: the card offered Install
  // JAR and said the EULA must be accepted, and Manage opened a panel offering to accept it.
  it('shows a server another process deletes as being removed only, offering no JAR install and no EULA', async () => {
    const list = [server('a', 'Alpha', { deleting: true, installed: false, eulaAccepted: false }), server('b', 'Beta')]
    const { host, wrapper } = await mountServers(list)
    const card = wrapper.get('[data-testid="server-a"]')
    expect(card.get('[data-testid="server-state"]').text()).toBe('Removing…')
    expect(card.find('button[name="install-jar"]').exists()).toBe(false)
    expect(card.find('[data-testid="eula-missing"]').exists()).toBe(false)
    expect(card.text()).not.toContain('EULA')
    expect(card.get('button[name="manage"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="server-panel"] .card-title').text()).toBe('Beta')
    expect(host.callsOf('server_eula')).toEqual([{ id: 'b' }])
  })

  // Nothing tells this window when another process's delete ends: the card said "Removing…" until the player left
  // the window or the view.
  it('reads the list every few seconds while a server is removed elsewhere, and stops once none is', async () => {
    vi.useFakeTimers()
    const answers = [
      [server('a', 'Alpha', { deleting: true }), server('b', 'Beta')],
      [server('a', 'Alpha', { deleting: true }), server('b', 'Beta')],
      [server('b', 'Beta')],
    ]
    let read = 0
    const { host, wrapper } = await mountServers([], { servers_list: () => answers[Math.min(read++, answers.length - 1)] })
    expect(wrapper.get('[data-testid="server-a"] [data-testid="server-state"]').text()).toBe('Removing…')

    for (let tick = 0; tick < 5; tick += 1) {
      vi.advanceTimersByTime(reloadIntervalMs)
      await flushPromises()
    }
    expect(host.callsOf('servers_list')).toHaveLength(3)
    expect(wrapper.find('[data-testid="server-a"]').exists()).toBe(false)

    answers.push([server('c', 'Gamma', { deleting: true })])
    window.dispatchEvent(new Event('focus'))
    await flushPromises()
    wrapper.unmount()
    vi.advanceTimersByTime(5 * reloadIntervalMs)
    await flushPromises()
    expect(host.callsOf('servers_list')).toHaveLength(4)
  })

  it('ends both subscriptions when the view is torn down', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha')])
    expect([host.listenerCount('server:log'), host.listenerCount('server:state')]).toEqual([1, 1])
    wrapper.unmount()
    expect([host.listenerCount('server:log'), host.listenerCount('server:state')]).toEqual([0, 0])
  })
})

describe('ServersView create, start, stop and delete', () => {
  it('creates with the defaults for emptied port and memory fields', async () => {
    const cases = [
      { port: '', memoryMb: '', sent: { port: 25565, memoryMb: 2048 } },
      { port: '25570', memoryMb: '6144', sent: { port: 25570, memoryMb: 6144 } },
    ]
    for (const c of cases) {
      const made = server('new', 'Camp')
      const list: Server[] = []
      const { host, store, wrapper } = await mountServers(list, {
        server_create: () => {
          list.push(made)
          return made
        },
      })
      await button(wrapper, 'New server').trigger('click')
      await wrapper.get('input[name="name"]').setValue('  Camp ')
      await wrapper.get('input[name="port"]').setValue(c.port)
      await wrapper.get('input[name="memoryMb"]').setValue(c.memoryMb)
      await button(wrapper, 'Create').trigger('click')
      await flushPromises()
      expect(host.callsOf('server_create')).toEqual([
        { name: 'Camp', software: 'paper', mcVersion: '1.21.4', ...c.sent },
      ])
      expect(toasts(store)).toEqual([['success', 'Camp created']])
      expect(wrapper.find('[data-testid="server-form"]').exists()).toBe(false)
      expect(wrapper.get('[data-testid="server-panel"]').text()).toContain('Camp')
    }
  })

  it('warns and sends nothing without a name, and shows a refusal as an error toast', async () => {
    const { host, store, wrapper } = await mountServers([], {
      server_create: () => {
        throw { code: 'port_in_use', message: 'port 25565 is used by another server', detail: null }
      },
    })
    await button(wrapper, 'New server').trigger('click')
    await button(wrapper, 'Create').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_create')).toEqual([])
    expect(toasts(store)).toEqual([['warning', 'Give the server a name and choose a Minecraft version']])

    await wrapper.get('input[name="name"]').setValue('Camp')
    await button(wrapper, 'Create').trigger('click')
    await flushPromises()
    expect(toasts(store).at(-1)).toEqual(['error', 'port 25565 is used by another server'])
  })

  it('enables Start only for an installed server with the EULA accepted, and starts it', async () => {
    const list = [
      server('a', 'Ready'),
      server('b', 'NoJar', { installed: false }),
      server('c', 'NoEula', { eulaAccepted: false }),
    ]
    const { host, wrapper } = await mountServers(list, { server_start: () => null })
    const startOf = (id: string) => wrapper.get(`[data-testid="server-${id}"] button[name="start"]`)
    expect(['a', 'b', 'c'].map((id) => startOf(id).attributes('disabled') === undefined)).toEqual([true, false, false])
    expect(wrapper.get('[data-testid="server-c"]').text()).toContain('The Minecraft EULA must be accepted')
    await startOf('a').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_start')).toEqual([{ id: 'a' }])
    expect(host.callsOf('servers_list')).toHaveLength(2)
  })

  it('keeps a state heard while the list reloads after a start over the older state the list answers', async () => {
    let listing: Promise<Server[]> | null = null
    const answer = deferred<Server[]>()
    const { host, wrapper } = await mountServers([server('a', 'Alpha')], {
      server_start: () => null,
      servers_list: () => listing ?? [server('a', 'Alpha')],
    })
    listing = answer.promise
    await wrapper.get('[data-testid="server-a"] button[name="start"]').trigger('click')
    await flushPromises()
    // The list was read while the server started; it became ready before the answer arrived.
    host.emit('server:state', { serverId: 'a', state: 'running', detail: null, exitCode: null })
    answer.resolve([server('a', 'Alpha', { state: 'starting', running: true })])
    await flushPromises()
    expect(wrapper.get('[data-testid="server-a"] [data-testid="server-state"]').text()).toBe('Running')
    expect(wrapper.get('[data-testid="server-a"] button[name="stop"]').attributes('disabled')).toBeUndefined()
  })

  it('asks a running server to stop, and shows a refused start as an error toast', async () => {
    const { host, store, wrapper } = await mountServers(
      [server('a', 'Alpha', { state: 'running', running: true }), server('b', 'Beta')],
      {
        server_stop: () => null,
        server_start: () => {
          throw { code: 'invalid_input', message: 'Java 21 is required', detail: 'install it from Settings' }
        },
      },
    )
    await wrapper.get('[data-testid="server-a"] button[name="stop"]').trigger('click')
    await flushPromises()
    await wrapper.get('[data-testid="server-b"] button[name="start"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_stop')).toEqual([{ id: 'a' }])
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['info', 'Asked Alpha to stop', 'It saves and exits; it is killed only if it hangs.'],
      ['error', 'Java 21 is required', 'install it from Settings'],
    ])
    expect(wrapper.get('[data-testid="server-b"] button[name="start"]').attributes('disabled')).toBeUndefined()
  })

  // Another process stopped the server and began deleting it: the refusal showed the launcher's English sentence in
  // a German page, and the card stayed "running" with Stop on.
  it('words a stop refused as a delete under way in the page language and reads the list again', async () => {
    let listed = [server('a', 'Alpha', { state: 'running', running: true, runsElsewhere: true })]
    const { host, store, wrapper } = await mountServers([], {
      servers_list: () => listed.map((entry) => ({ ...entry })),
      server_stop: () => {
        listed = [server('a', 'Alpha', { deleting: true, installed: false, eulaAccepted: false })]
        throw { code: 'delete_under_way', message: 'this server is being removed already', detail: null, values: { id: 'a' } }
      },
    })
    const { setLanguage } = await import('../i18n')
    try {
      await setLanguage('de')
      const card = wrapper.get('[data-testid="server-a"]')
      await card.get('button[name="stop"]').trigger('click')
      await flushPromises()

      expect(toasts(store)).toEqual([['error', '"Alpha" wird bereits entfernt. Warte, bis das abgeschlossen ist.']])
      expect(host.callsOf('servers_list')).toHaveLength(2)
      expect(card.get('[data-testid="server-state"]').text()).toBe('Wird entfernt…')
      expect(card.get('button[name="stop"]').attributes('disabled')).toBeDefined()
    } finally {
      await setLanguage('en')
    }
  })

  // Started by orvane-cmd or another launcher window meanwhile, the server's start was refused as already running,
  // and the card still showed it stopped, with Start on and Stop off, until the player left the view.
  it('reads the list again after a start refused as already running, so the card shows the run', async () => {
    let listed = [server('a', 'Alpha')]
    const { host, store, wrapper } = await mountServers(listed, {
      servers_list: () => listed.map((entry) => ({ ...entry })),
      server_start: () => {
        listed = [server('a', 'Alpha', { state: 'running', running: true, runsElsewhere: true })]
        throw {
          code: 'already_running',
          message: 'Alpha is already running',
          detail: 'held by process 4242 (java)',
          values: { name: 'Alpha', holders: '4242 (java)', holderCount: '1' },
        }
      },
    })
    const card = wrapper.get('[data-testid="server-a"]')
    await card.get('button[name="start"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('servers_list')).toHaveLength(2)
    expect(card.get('[data-testid="server-state"]').text()).toBe('Running')
    expect(card.get('button[name="start"]').attributes('disabled')).toBeDefined()
    expect(card.get('button[name="stop"]').attributes('disabled')).toBeUndefined()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['error', '"Alpha" is already running.', 'Held by process \u20664242 (java)\u2069.'],
    ])
  })

  it('runs one card action at a time: while a start runs, the other Start and Create wait', async () => {
    const starting = deferred<null>()
    const { wrapper } = await mountServers([server('a', 'Alpha'), server('b', 'Beta')], { server_start: () => starting.promise })
    const startOf = (id: string) => wrapper.get(`[data-testid="server-${id}"] button[name="start"]`)
    await button(wrapper, 'New server').trigger('click')
    await startOf('a').trigger('click')
    await flushPromises()
    expect(startOf('a').text()).toBe('Starting…')
    expect([startOf('b').attributes('disabled'), button(wrapper, 'Create').attributes('disabled')]).toEqual(['', ''])
    starting.resolve(null)
    await flushPromises()
    expect([startOf('b').attributes('disabled'), button(wrapper, 'Create').attributes('disabled')]).toEqual([undefined, undefined])
  })

  it('asks before deleting and deletes only on Yes', async () => {
    const { host, store, wrapper, boxes } = await mountServers(
      [server('a', 'Alpha')],
      { server_delete: () => '/data/backups/servers/a' },
      [1, 0],
    )
    const deleteButton = () => wrapper.get('[data-testid="server-a"] button[name="delete"]')
    await deleteButton().trigger('click')
    await flushPromises()
    expect(host.callsOf('server_delete')).toEqual([])
    await deleteButton().trigger('click')
    await flushPromises()
    expect(boxes[0]?.title).toBe('Delete server')
    expect(boxes[0]?.message).toContain('backups/servers/')
    expect(host.callsOf('server_delete')).toEqual([{ id: 'a' }])
    expect(toasts(store)).toEqual([['success', 'Server removed']])
  })
})

describe('ServersView delete', () => {
  // The card used to keep Delete and every other action on while the folder moved, for seconds across disks.
  it('marks the server and keeps its actions off until its delete answers, then words a refusal', async () => {
    const answer = deferred<unknown>()
    const { store, wrapper } = await mountServers([server('a', 'Alpha')], { server_delete: () => answer.promise }, [0, 0])
    const card = () => wrapper.get('[data-testid="server-a"]')
    await card().get('button[name="delete"]').trigger('click')
    await flushPromises()
    expect(card().get('[data-testid="server-state"]').text()).toBe('Removing…')
    for (const name of ['manage', 'start', 'backup', 'delete'])
      expect(card().get(`button[name="${name}"]`).attributes('disabled'), name).toBeDefined()
    expect(card().find('button[name="install-jar"]').exists()).toBe(false)

    answer.reject({ code: 'delete_under_way', message: 'this server is being removed already', detail: null, values: { id: 'a' } })
    await flushPromises()
    expect(toasts(store)).toEqual([['error', '"Alpha" is being removed already. Wait for that to finish.']])
    expect(card().get('button[name="delete"]').attributes('disabled')).toBeUndefined()
  })
})

describe('ServersView while a server is being removed', () => {
  // The view kept its delete marks to itself: shown again during a delete, it gave the server its actions back,
  // selected it and asked the native side for what was being moved away, and listed it after the delete ended.
  it('shown again during a delete, keeps the server marked, selects the next one and lists the end of the delete', async () => {
    const answer = deferred<unknown>()
    let listed = [server('a', 'Alpha'), server('b', 'Beta')]
    const { host, wrapper } = await mountServers([], { servers_list: () => listed, server_delete: () => answer.promise }, [0])
    await wrapper.get('[data-testid="server-a"] button[name="delete"]').trigger('click')
    await flushPromises()
    wrapper.unmount()
    host.calls.length = 0
    const { default: ServersView } = await import('./ServersView.vue')
    const again = mount(ServersView, { attachTo: document.body })
    await flushPromises()

    const card = () => again.get('[data-testid="server-a"]')
    expect(card().get('[data-testid="server-state"]').text()).toBe('Removing…')
    for (const name of ['manage', 'start', 'backup', 'delete'])
      expect(card().get(`button[name="${name}"]`).attributes('disabled'), name).toBeDefined()
    expect(card().find('button[name="install-jar"]').exists()).toBe(false)
    expect(again.get('[data-testid="server-panel"] .card-title').text()).toBe('Beta')
    for (const name of ['server_properties', 'server_eula', 'server_players']) expect(host.callsOf(name)).toEqual([{ id: 'b' }])

    listed = [server('b', 'Beta')]
    answer.resolve('/data/backups/servers/a')
    await flushPromises()
    expect(again.find('[data-testid="server-a"]').exists()).toBe(false)
    expect(again.get('[data-testid="server-panel"] .card-title').text()).toBe('Beta')
  })

  const unfinished = {
    code: 'delete_unfinished', message: 'x', detail: 'i/o error',
    values: { name: 'Server a', backupFolder: '/data/backups/servers', waitingFolder: '/data/servers/.orvane-moving' },
  }
  const refused = { code: 'server_running', message: 'stop the server before deleting it', detail: null }
  // A refused delete used to leave the player on another server: the selection moved on as the delete started.
  it.each([
    { case: 'is refused', list: ['a', 'b'], failure: refused, left: ['a', 'b'], panel: 'Server a', reread: true },
    { case: 'is done, with another server left', list: ['a', 'b'], failure: null, left: ['b'], panel: 'Server b', reread: false },
    { case: 'is done, as the last server', list: ['a'], failure: null, left: [] as string[], panel: null, reread: false },
    { case: 'fails after the unlisting', list: ['a', 'b'], failure: unfinished, left: ['b'], panel: 'Server b', reread: false },
  ])('keeps the selection on a server being removed, its panel hidden and its loads dropped, until its delete $case', async ({ list, failure, left, panel, reread }) => {
    const held = deferred<unknown>()
    const answer = deferred<unknown>()
    let listed = list.map((id) => server(id, `Server ${id}`))
    let playersOfA = 0
    const { host, store, wrapper } = await mountServers([], {
      servers_list: () => listed.map((entry) => ({ ...entry })),
      server_players: (args) => (args.id === 'a' && (playersOfA += 1) === 1 ? held.promise : noPlayers),
      server_delete: () => answer.promise,
    }, [0])
    const panelTitle = () => {
      const title = wrapper.find('[data-testid="server-panel"] .card-title')
      return title.exists() ? title.text() : null
    }
    expect(panelTitle()).toBe('Server a')
    await wrapper.get('[data-testid="server-a"] button[name="delete"]').trigger('click')
    await flushPromises()
    held.reject({ code: 'not_found', message: 'not found: server a' })
    await flushPromises()
    expect(panelTitle()).toBeNull()
    expect(toasts(store)).toEqual([])

    listed = listed.filter((entry) => left.includes(entry.id))
    if (failure) answer.reject(failure)
    else answer.resolve('/data/backups/servers/a')
    await flushPromises()
    for (const id of list) expect(wrapper.find(`[data-testid="server-${id}"]`).exists(), `server ${id} listed`).toBe(left.includes(id))
    expect(panelTitle()).toBe(panel)
    expect(host.callsOf('server_players').filter((call) => call.id === 'a')).toHaveLength(reread ? 2 : 1)
    expect(toasts(store).map(([level]) => level)).toEqual([failure ? 'error' : 'success'])
  })
})

describe('ServersView delete failures', () => {
  // A move that failed its check, met another program writing or a disk without links used to toast the launcher's
  // raw text, without the server's name and without saying that nothing was removed.
  it('words each failed move from its code and values and keeps the launcher text as the detail', async () => {
    const backupFolder = '/data/backups/servers'
    const cases = [
      {
        failure: { code: 'backup_failed', message: 'x', detail: 'i/o error', values: { name: 'Alpha', backupFolder } },
        shown: `Could not move "Alpha" into \u2066${backupFolder}\u2069. Nothing was removed.`,
      },
      {
        failure: { code: 'backup_source_changed', message: 'x', detail: 'i/o error', values: { name: 'Alpha', backupFolder } },
        shown: `Could not move "Alpha" into \u2066${backupFolder}\u2069: another program is writing in it. Close that program and try again. Nothing was removed.`,
      },
      {
        failure: {
          code: 'backup_disk_loses_files', message: 'x', detail: 'i/o error',
          values: { name: 'Alpha', backupFolder, diskFolder: '/data/servers' },
        },
        shown: `Could not move "Alpha" into \u2066${backupFolder}\u2069: the disk at \u2066/data/servers\u2069 loses what a renamed folder holds, so nothing was renamed. Nothing was removed.`,
      },
      {
        failure: {
          code: 'backup_disk_holds_no_links', message: 'x', detail: 'i/o error',
          values: { name: 'Alpha', backupFolder, link: 'world', linkTarget: '/mnt/fast/world' },
        },
        shown:
          `Could not move "Alpha" into \u2066${backupFolder}\u2069: that disk cannot hold links, and \u2066world\u2069 is a link to \u2066/mnt/fast/world\u2069. ` +
          'Remove or replace the link, or keep the backups on a disk that holds links. Nothing was removed.',
      },
      {
        failure: {
          code: 'backup_disk_full', message: 'x', detail: 'i/o error',
          values: { name: 'Alpha', backupFolder, neededFiles: '5000', freeFiles: '12' },
        },
        shown: `There is not enough room in \u2066${backupFolder}\u2069 for "Alpha": it holds 5000 files and folders, and that disk has room for only 12 more. Nothing was removed.`,
      },
      {
        failure: {
          code: 'delete_unfinished', message: 'x', detail: 'i/o error',
          values: { name: 'Alpha', backupFolder, waitingFolder: '/data/servers/.orvane-moving' },
        },
        shown: `"Alpha" is no longer listed. Its files wait in \u2066/data/servers/.orvane-moving\u2069, and the next start of the launcher moves them into \u2066${backupFolder}\u2069.`,
      },
      // A server a closed launcher left running: the launcher's English sentence showed in every language.
      {
        failure: { code: 'server_running', message: 'stop the server before deleting it', detail: null },
        shown: 'Stop the server "Alpha" before deleting it. Nothing was removed.',
      },
    ]
    for (const { failure, shown } of cases) {
      const { store, wrapper } = await mountServers(
        [server('a', 'Alpha')],
        {
          server_delete: () => {
            throw failure
          },
        },
        [0],
      )
      await wrapper.get('[data-testid="server-a"] button[name="delete"]').trigger('click')
      await flushPromises()
      expect(store.state.toasts.map(({ level, message, detail }) => [level, message, detail]), failure.code).toEqual([
        ['error', shown, failure.detail ?? undefined],
      ])
      wrapper.unmount()
    }
  })
})

describe('ServersView backup', () => {
  it('backs up with a toast naming the files, size and path, and shows a refusal as an error toast', async () => {
    let refuse = false
    const { host, store, wrapper } = await mountServers(
      [server('a', 'Alpha', { state: 'running', running: true }), server('b', 'Beta', { state: 'installing' })],
      {
        server_backup: () => {
          if (refuse) throw { code: 'invalid_input', message: 'backup cannot follow the linked path /srv/a/world' }
          return { path: '/data/backups/servers/a/20260131-070405-900-world.zip', files: 12, bytes: 3 * 1048576 }
        },
      },
    )
    const backupOf = (id: string) => wrapper.get(`[data-testid="server-${id}"] button[name="backup"]`)
    expect(backupOf('a').text()).toBe('Backup')
    expect(backupOf('b').attributes('disabled')).toBe('')
    await backupOf('a').trigger('click')
    await flushPromises()
    refuse = true
    await backupOf('a').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_backup')).toEqual([{ id: 'a' }, { id: 'a' }])
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([
      ['success', 'World backed up', '12 files · 3.0 MB\n\u2066/data/backups/servers/a/20260131-070405-900-world.zip\u2069'],
      ['error', 'backup cannot follow the linked path /srv/a/world', undefined],
    ])
    expect(backupOf('a').attributes('disabled')).toBeUndefined()
  })

  it('is one of the card actions: while a backup runs, Start and other backups wait', async () => {
    const backingUp = deferred<{ path: string; files: number; bytes: number }>()
    const { wrapper } = await mountServers([server('a', 'Alpha'), server('b', 'Beta')], {
      server_backup: () => backingUp.promise,
    })
    const of = (id: string, name: string) => wrapper.get(`[data-testid="server-${id}"] button[name="${name}"]`)
    await of('a', 'backup').trigger('click')
    await flushPromises()
    expect(['backup', 'start'].flatMap((name) => ['a', 'b'].map((id) => of(id, name).attributes('disabled')))).toEqual([
      '', '', '', '',
    ])
    backingUp.resolve({ path: '/p.zip', files: 1, bytes: 1 })
    await flushPromises()
    expect([of('b', 'backup').attributes('disabled'), of('b', 'start').attributes('disabled')]).toEqual([undefined, undefined])
  })
})

describe('ServersView console, EULA, properties and players', () => {
  it('sends a console line as typed and nothing for a blank one', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha', { state: 'running', running: true })], {
      server_command: () => null,
    })
    for (const text of ['   ', '/say hi ']) {
      await wrapper.get('input[name="command"]').setValue(text)
      await button(wrapper, 'Send').trigger('click')
      await flushPromises()
    }
    expect(host.callsOf('server_command')).toEqual([{ id: 'a', line: '/say hi ' }])
    expect((wrapper.get('input[name="command"]').element as HTMLInputElement).value).toBe('')
  })

  it('warns on Accept without the box ticked, accepts once it is, and keeps the box as the choice on file', async () => {
    const { host, store, wrapper, opened } = await mountServers([server('a', 'Alpha', { eulaAccepted: false })], {
      server_eula_accept: (args) => ({ accepted: args.accepted, url: 'https://example.invalid/eula' }),
    })
    await button(wrapper, 'Configuration').trigger('click')
    await button(wrapper, 'Read the EULA').trigger('click')
    await flushPromises()
    expect(opened).toEqual(['https://example.invalid/eula'])
    expect(button(wrapper, 'Accept').attributes('disabled')).toBeDefined()
    await wrapper.get('input[name="eula-ticked"]').setValue(true)
    await button(wrapper, 'Accept').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_eula_accept')).toEqual([{ id: 'a', accepted: true }])
    expect(toasts(store)).toEqual([['success', 'EULA accepted']])
    expect(wrapper.get('[data-testid="server-eula"]').text()).toContain('Accepted')
    const ticked = () => (wrapper.get('input[name="eula-ticked"]').element as HTMLInputElement).checked
    expect(ticked()).toBe(true)
    await button(wrapper, 'Decline').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_eula_accept')).toEqual([{ id: 'a', accepted: true }, { id: 'a', accepted: false }])
    expect(ticked()).toBe(false)
  })

  it('replaces a key added twice, keeps edits when the save is refused, and shows issues under their key', async () => {
    let saved: PropertiesSaveResult = {
      entries: [{ key: 'motd', value: 'Hi' }],
      issues: [{ key: 'difficulty', message: 'not a difficulty', severity: 'error' }],
      saved: false,
    }
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha')], { server_properties_save: () => saved })
    await button(wrapper, 'Configuration').trigger('click')
    for (const value of ['easy', 'hardest']) {
      await wrapper.get('input[name="new-key"]').setValue(' difficulty ')
      await wrapper.get('input[name="new-value"]').setValue(value)
      await button(wrapper, 'Add').trigger('click')
    }
    await button(wrapper, 'Save').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_properties_save')).toEqual([
      { id: 'a', values: [{ key: 'motd', value: 'Hi' }, { key: 'difficulty', value: 'hardest' }] },
    ])
    expect(toasts(store)).toEqual([['error', 'Not saved: fix the errors below first']])
    expect((wrapper.get('input[name="property-difficulty"]').element as HTMLInputElement).value).toBe('hardest')
    expect(wrapper.get('[data-testid="server-properties"]').text()).toContain('Error: not a difficulty')

    saved = {
      entries: [{ key: 'motd', value: 'Hi' }, { key: 'difficulty', value: 'hard' }],
      issues: [{ key: 'motd', message: 'long', severity: 'warning' }],
      saved: true,
    }
    await wrapper.get('input[name="property-difficulty"]').setValue('hard')
    await button(wrapper, 'Save').trigger('click')
    await flushPromises()
    expect(store.state.toasts.at(-1)).toMatchObject({ level: 'success', message: 'server.properties saved' })
    expect(store.state.toasts.at(-1)?.detail).toContain('1 warning')
  })

  it('adds and removes whitelist entries and operators with the answers the native side gives', async () => {
    const alex = { uuid: 'u-1', name: 'Alex', level: null }
    const withAlex: Players = { ...noPlayers, whitelist: [alex], ops: [{ ...alex, level: 4 }] }
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha')], {
      server_whitelist_add: () => ({ ...withAlex, ops: [] }),
      server_op_add: () => withAlex,
      server_whitelist_remove: () => ({ ...withAlex, whitelist: [] }),
    })
    await button(wrapper, 'Players').trigger('click')
    expect(wrapper.text()).toContain('Nobody is whitelisted.')
    await wrapper.get('input[name="whitelist-name"]').setValue(' Alex ')
    await wrapper.get('button[name="add-whitelist"]').trigger('click')
    await flushPromises()
    await wrapper.get('input[name="operator-name"]').setValue('Alex')
    await wrapper.get('button[name="add-op"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_whitelist_add')).toEqual([{ id: 'a', name: 'Alex' }])
    expect(host.callsOf('server_op_add')).toEqual([{ id: 'a', name: 'Alex' }])
    expect(wrapper.get('[data-testid="op-row"]').text()).toContain('Alex · level 4')
    await wrapper.get('button[name="remove-whitelist"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_whitelist_remove')).toEqual([{ id: 'a', name: 'Alex' }])
    expect(wrapper.findAll('[data-testid="whitelist-row"]')).toHaveLength(0)
    expect(toasts(store)).toEqual([
      ['success', 'Whitelist updated'],
      ['success', 'Operator added'],
    ])
  })
})

describe('ServersView jar install and cancel', () => {
  const jarButton = (wrapper: Mounted['wrapper'], id: string) => wrapper.get(`[data-testid="server-${id}"] button[name="install-jar"]`)
  const cancelButton = (wrapper: Mounted['wrapper'], id: string) => wrapper.find(`[data-testid="server-${id}"] button[name="cancel-install"]`)

  it.each([
    { verified: true, build: '496', toast: ['success', 'paper 496 installed', 'The download matched the published checksum.'] },
    { verified: false, build: null, toast: ['success', 'paper  installed', 'This publisher offers no checksum; the file was not verified.'] },
  ])('installs, names the check in the toast, reloads the list and the tasks (verified $verified)', async ({ verified, build, toast }) => {
    const installing = deferred<unknown>()
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha', { installed: false })], {
      server_install: () => installing.promise,
      download_tasks: () => [],
    })
    expect(jarButton(wrapper, 'a').text()).toBe('Install jar')
    expect(cancelButton(wrapper, 'a').exists()).toBe(false)
    await jarButton(wrapper, 'a').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_install')).toEqual([{ id: 'a' }])
    expect(jarButton(wrapper, 'a').text()).toBe('Installing…')
    expect(jarButton(wrapper, 'a').attributes('disabled')).toBe('')
    expect(cancelButton(wrapper, 'a').text()).toBe('Cancel download')
    const listsBefore = host.callsOf('servers_list').length
    installing.resolve({ build, verified, software: 'paper' })
    await flushPromises()
    expect(store.state.toasts.map((entry) => [entry.level, entry.message, entry.detail])).toEqual([toast])
    expect(host.callsOf('servers_list').length).toBe(listsBefore + 1)
    expect(host.callsOf('download_tasks').length).toBe(1)
    expect(cancelButton(wrapper, 'a').exists()).toBe(false)
    expect(jarButton(wrapper, 'a').attributes('disabled')).toBeUndefined()
  })

  it('cancels: the button waits, and a cancelled install is an info toast, not an error', async () => {
    const installing = deferred<unknown>()
    const { host, store, wrapper } = await mountServers([server('a', 'Alpha')], {
      server_install: () => installing.promise,
      server_install_cancel: () => true,
      download_tasks: () => [],
    })
    expect(jarButton(wrapper, 'a').text()).toBe('Reinstall jar')
    await jarButton(wrapper, 'a').trigger('click')
    await flushPromises()
    await cancelButton(wrapper, 'a').trigger('click')
    await flushPromises()
    expect(host.callsOf('server_install_cancel')).toEqual([{ id: 'a' }])
    expect(cancelButton(wrapper, 'a').text()).toBe('Cancelling…')
    expect(cancelButton(wrapper, 'a').attributes('disabled')).toBe('')
    installing.reject({ code: 'cancelled', message: 'the operation was cancelled' })
    await flushPromises()
    expect(store.state.toasts.map((entry) => [entry.level, entry.message])).toEqual([['info', 'Server download cancelled']])
    expect(cancelButton(wrapper, 'a').exists()).toBe(false)
  })

  it('clears the cancelling state when nothing was running, and shows other failures as errors', async () => {
    const { store, wrapper } = await mountServers([server('a', 'Alpha', { state: 'installing' }), server('b', 'Beta')], {
      server_install_cancel: () => false,
      server_install: () => {
        throw { code: 'invalid_input', message: 'stop the server before replacing its jar' }
      },
      download_tasks: () => [],
    })
    // An install begun elsewhere shows its cancel button and keeps the jar button disabled.
    expect(jarButton(wrapper, 'a').attributes('disabled')).toBe('')
    await cancelButton(wrapper, 'a').trigger('click')
    await flushPromises()
    expect(cancelButton(wrapper, 'a').text()).toBe('Cancel download')
    await jarButton(wrapper, 'b').trigger('click')
    await flushPromises()
    expect(store.state.toasts.map((entry) => [entry.level, entry.message])).toEqual([
      ['error', 'stop the server before replacing its jar'],
    ])
  })

  it('a state other than installing ends the cancelling state', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha', { state: 'installing' })], {
      server_install_cancel: () => true,
    })
    await cancelButton(wrapper, 'a').trigger('click')
    await flushPromises()
    expect(cancelButton(wrapper, 'a').text()).toBe('Cancelling…')
    host.emit('server:state', { serverId: 'a', state: 'stopped', detail: 'the operation was cancelled', exitCode: null })
    await flushPromises()
    expect(cancelButton(wrapper, 'a').exists()).toBe(false)
    expect(jarButton(wrapper, 'a').attributes('disabled')).toBeUndefined()
  })
})

describe('ServersView console of a server another process runs', () => {
  // Its console's Send stayed on, and a line sent answered "that server is not running": the console is in the
  // process that runs it (orvane-cmd, another launcher window).
  it('keeps Send off with a line saying where the server runs, and on for a server this window runs', async () => {
    const { wrapper } = await mountServers([
      server('a', 'Alpha', { state: 'running', running: true, runsElsewhere: true }),
      server('b', 'Beta', { state: 'running', running: true }),
    ])
    expect(wrapper.get('button[name="send"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('input[name="command"]').attributes('disabled')).toBeDefined()
    expect(wrapper.get('[data-testid="console-elsewhere"]').text()).toBe(
      'This server runs in another process (started by orvane-cmd or another launcher window). Its console is there: commands cannot be sent from here.',
    )

    await manage(wrapper, 'b')
    expect(wrapper.get('button[name="send"]').attributes('disabled')).toBeUndefined()
    expect(wrapper.find('[data-testid="console-elsewhere"]').exists()).toBe(false)
  })

  it('lets go of the other process once the server is heard to stop', async () => {
    const { host, wrapper } = await mountServers([server('a', 'Alpha', { state: 'running', running: true, runsElsewhere: true })])
    host.emit('server:state', { serverId: 'a', state: 'stopped', detail: null, exitCode: null })
    await flushPromises()
    expect(wrapper.find('[data-testid="console-elsewhere"]').exists()).toBe(false)
    expect(wrapper.get('button[name="send"]').attributes('disabled')).toBeDefined()
  })
})
