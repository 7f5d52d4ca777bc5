import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { MessageBoxRequest } from '../api/bridge'
import type { Instance, InstalledMod, ModInstallReport, SearchPage } from '../api/records'
import { downloadCountText, progressCounter } from '../modsView'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { sampleInstance, sampleSearchHit, sampleSearchPage } from '../testing/records'
import { button, toasts } from '../testing/viewQueries'

const hit = (projectId: string, title = projectId) => sampleSearchHit(projectId, { title })
const page = sampleSearchPage

function file(filename: string, extra: Partial<InstalledMod> = {}): InstalledMod {
  return {
    filename,
    kind: 'mods',
    source: 'modrinth',
    projectId: null,
    versionId: null,
    versionNumber: null,
    sha1: null,
    verified: true,
    enabled: true,
    present: true,
    installedAt: null,
    size: 2048,
    ...extra,
  }
}

function fabricInstance(id: string, name: string): Instance {
  return { ...sampleInstance(id, name), mcVersion: '1.20.1', loader: 'fabric' }
}

// A fresh store and fake host with the view mounted over them; the clock is fake so the search delay is exact.
async function mountMods(instances: Instance[], handlers: Record<string, Handler> = {}, boxAnswers: (number | null)[] = []) {
  vi.resetModules()
  vi.useFakeTimers()
  const host = createFakeHost({
    minecraft_versions: () => [
      { id: '1.21.4', versionType: 'release', releaseTime: null, installed: false },
      { id: '24w14a', versionType: 'snapshot', releaseTime: null, installed: false },
    ],
    mods_list: () => [],
    mods_search: () => page([]),
    activity_recent: () => [],
    ...handlers,
  })
  const boxes: MessageBoxRequest[] = []
  host.messageBox = async (box) => {
    boxes.push(box)
    return boxAnswers.shift() ?? null
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.instances = instances
  const { default: ModsView } = await import('./ModsView.vue')
  const wrapper = mount(ModsView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, boxes }
}

type Store = Awaited<ReturnType<typeof mountMods>>['store']

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('ModsView search', () => {
  it('opens on the first instance and searches mods for it at once', async () => {
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha'), fabricInstance('b', 'Beta')], {
      mods_search: () => page([hit('sodium', 'Sodium')], 41),
    })
    expect((wrapper.find('select[name="instance"]').element as HTMLSelectElement).value).toBe('a')
    expect(host.callsOf('mods_search')).toEqual([
      { instanceId: 'a', kind: 'mod', query: '', mcVersion: '1.20.1', loader: 'fabric', offset: 0 },
    ])
    expect(host.callsOf('mods_list')).toContainEqual({ instanceId: 'a' })
    expect(wrapper.find('[data-testid="filtered-by"]').text()).toBe('Filtered by Alpha: 1.20.1 · fabric')
    expect(wrapper.find('[data-testid="hit"]').text()).toContain('by someone · 15k downloads')
    expect(wrapper.find('[data-testid="hit"] .faint').text()).toBe('a · b · c · d · e · f')
    expect(button(wrapper, 'Load more (40 left)').exists()).toBe(true)
  })

  // Mods used to let the player pick, and change the mods of, an instance whose delete was moving it away.
  it('neither offers nor acts on an instance whose delete is under way', async () => {
    const { store, wrapper } = await mountMods([fabricInstance('a', 'Alpha'), fabricInstance('b', 'Beta')])
    expect(wrapper.find('[data-testid="filtered-by"]').exists()).toBe(true)
    store.state.busy['delete-a'] = true
    await flushPromises()
    const alpha = wrapper.find('select[name="instance"] option[value="a"]')
    expect(alpha.attributes('disabled')).toBeDefined()
    expect(alpha.text()).toContain('(being removed)')
    expect(wrapper.find('select[name="instance"] option[value="b"]').attributes('disabled')).toBeUndefined()
    expect(wrapper.find('[data-testid="filtered-by"]').text()).not.toContain('Alpha')
    expect(wrapper.text()).not.toContain('Installed in Alpha')
  })

  it('sends one search 450 ms after the last key and drops an answer that a newer search overtook', async () => {
    const answers = [deferred<SearchPage>(), deferred<SearchPage>()]
    let asked = 0
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')])
    host.handlers.mods_search = () => answers[asked++]!.promise
    const input = wrapper.find('input[name="query"]')
    for (const text of ['s', 'so', 'sod']) {
      await input.setValue(text)
      vi.advanceTimersByTime(200)
    }
    expect(host.callsOf('mods_search')).toHaveLength(1) // The one made on showing the view.
    vi.advanceTimersByTime(249)
    expect(host.callsOf('mods_search')).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(host.callsOf('mods_search').slice(1)).toEqual([
      { instanceId: 'a', kind: 'mod', query: 'sod', mcVersion: '1.20.1', loader: 'fabric', offset: 0 },
    ])

    // Another key and Enter search again at once; the older answer arrives last and changes nothing.
    await input.setValue('sodi')
    await wrapper.find('form').trigger('submit')
    answers[1]!.resolve(page([hit('newer', 'Newer')]))
    await flushPromises()
    answers[0]!.resolve(page([hit('older', 'Older')]))
    await flushPromises()
    expect(wrapper.findAll('[data-testid="hit"]').map((card) => card.find('strong').text())).toEqual(['Newer'])
  })

  it('sends one search when Enter comes in the same moment as the last key', async () => {
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')])
    const input = wrapper.find('input[name="query"]')
    void input.setValue('sodium')
    await wrapper.find('form').trigger('submit')
    vi.advanceTimersByTime(450)
    await flushPromises()
    expect(host.callsOf('mods_search').slice(1)).toEqual([
      { instanceId: 'a', kind: 'mod', query: 'sodium', mcVersion: '1.20.1', loader: 'fabric', offset: 0 },
    ])

    // A key after that search is a new search, after the delay.
    await input.setValue('sodium e')
    vi.advanceTimersByTime(450)
    expect(host.callsOf('mods_search').slice(1).map((call) => call.query)).toEqual(['sodium', 'sodium e'])
  })

  it('sends nothing more on Enter after a pause: the delay has already asked for the same search', async () => {
    const answer = deferred<SearchPage>()
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')])
    host.handlers.mods_search = () => answer.promise
    await wrapper.find('input[name="query"]').setValue('sodium')
    vi.advanceTimersByTime(1000)
    // Enter while the answer is on its way, and again once it is shown.
    await wrapper.find('form').trigger('submit')
    answer.resolve(page([hit('sodium', 'Sodium')]))
    await flushPromises()
    await wrapper.find('form').trigger('submit')
    expect(host.callsOf('mods_search').slice(1)).toEqual([
      { instanceId: 'a', kind: 'mod', query: 'sodium', mcVersion: '1.20.1', loader: 'fabric', offset: 0 },
    ])

    // Another query is another search; after a failed one, Enter asks again.
    host.handlers.mods_search = () => Promise.reject(new Error('the catalogue did not answer'))
    await wrapper.find('input[name="query"]').setValue('iris')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    await wrapper.find('form').trigger('submit')
    expect(host.callsOf('mods_search').slice(1).map((call) => call.query)).toEqual(['sodium', 'iris', 'iris'])
  })

  it('switches kinds: clears the hits, searches shaders at once and hides the dependencies box', async () => {
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], {
      mods_search: (args) => page(args.kind === 'mod' ? [hit('sodium')] : []),
    })
    expect(wrapper.find('input[name="withDependencies"]').exists()).toBe(true)
    const listed = host.callsOf('mods_list').length
    await wrapper.find('button[name="kind-shader"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('mods_search').at(-1)).toMatchObject({ kind: 'shader', offset: 0 })
    expect(host.callsOf('mods_list').length).toBe(listed + 1)
    expect(wrapper.findAll('[data-testid="hit"]')).toHaveLength(0)
    expect(wrapper.find('input[name="withDependencies"]').exists()).toBe(false)
    expect(wrapper.find('[data-testid="nothing-found"]').text()).toContain('Modrinth found no results for Shaders on 1.20.1 · fabric')
  })

  it('in browse mode sends the typed filters and warns instead of searching without a version', async () => {
    const { host, store, wrapper } = await mountMods([])
    expect(host.callsOf('mods_search')).toEqual([
      { instanceId: null, kind: 'mod', query: '', mcVersion: '1.21.4', loader: 'fabric', offset: 0 },
    ])
    await wrapper.find('select[name="loaderFilter"]').setValue('any')
    vi.advanceTimersByTime(450)
    expect(host.callsOf('mods_search').at(-1)).toMatchObject({ mcVersion: '1.21.4', loader: null })

    await wrapper.find('input[name="browseVersion"]').setValue('  ')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(toasts(store)).toContainEqual(['warning', 'Choose a Minecraft version first'])
    expect(host.callsOf('mods_search')).toHaveLength(2)
    expect(button(wrapper, 'Create an instance').exists()).toBe(true)
  })

  it('pages with the number of hits shown', async () => {
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], {
      mods_search: (args) => page([hit(`p${String(args.offset)}`)], 2),
    })
    await button(wrapper, 'Load more (1 left)').trigger('click')
    await flushPromises()
    expect(host.callsOf('mods_search').at(-1)).toMatchObject({ offset: 1 })
    expect(wrapper.findAll('[data-testid="hit"]')).toHaveLength(2)
  })
})

const instanceGone = { code: 'not_found', message: 'not found: instance a' }

describe('ModsView while an instance is being removed', () => {
  // Mods opened late in a delete of the first instance selected it, asked for its files and showed "not found" in
  // red; once the delete ended its select stayed blank although other instances were left.
  it('opened during a delete of the first instance, selects the next one and keeps it once the delete ends', async () => {
    let unlisted = false
    const { host, store, wrapper } = await mountMods([fabricInstance('a', 'Alpha'), fabricInstance('b', 'Beta')], {
      mods_list: (args) => {
        if (unlisted && args.instanceId === 'a') throw instanceGone
        return []
      },
    })
    wrapper.unmount()
    store.state.busy['delete-a'] = true
    unlisted = true
    host.calls.length = 0
    const { default: ModsView } = await import('./ModsView.vue')
    const reopened = mount(ModsView, { attachTo: document.body })
    await flushPromises()

    const select = () => reopened.find('select[name="instance"]').element as HTMLSelectElement
    expect(select().value).toBe('b')
    expect(host.callsOf('mods_list')).toEqual([{ instanceId: 'b' }])
    expect(host.callsOf('mods_search').map((call) => call.instanceId)).toEqual(['b'])
    expect(reopened.find('[data-testid="filtered-by"]').text()).toContain('Beta')

    store.state.instances = [fabricInstance('b', 'Beta')]
    store.state.busy['delete-a'] = false
    await flushPromises()
    expect(select().value).toBe('b')
    expect(select().selectedOptions[0]?.text).toContain('Beta')
    expect(host.callsOf('mods_list').map((call) => call.instanceId)).not.toContain('a')
    expect(toasts(store)).toEqual([])
  })

  it.each([
    { case: 'its delete starts', change: (store: Store) => (store.state.busy['delete-a'] = true), left: ['b'], selected: 'b' },
    { case: 'it leaves the list', change: (store: Store) => (store.state.instances = [fabricInstance('b', 'Beta')]), left: ['b'], selected: 'b' },
    { case: 'the last one left starts its delete', change: (store: Store) => (store.state.busy['delete-a'] = true), left: [], selected: '' },
  ])('moves the selection on when $case, and drops the answer still on its way for it', async ({ change, left, selected }) => {
    const held = deferred<InstalledMod[]>()
    const instances = [fabricInstance('a', 'Alpha'), ...left.map((id) => fabricInstance(id, `Instance ${id}`))]
    const { host, store, wrapper } = await mountMods(instances)
    host.handlers.mods_list = (args) => (args.instanceId === 'a' ? held.promise : [file(`${String(args.instanceId)}.jar`)])
    await wrapper.find('button[name="kind-shader"]').trigger('click')
    change(store)
    await flushPromises()
    held.reject(instanceGone)
    await flushPromises()

    expect((wrapper.find('select[name="instance"]').element as HTMLSelectElement).value).toBe(selected)
    expect(host.callsOf('mods_list').at(-1)).toEqual(selected === '' ? { instanceId: 'a' } : { instanceId: selected })
    expect(wrapper.findAll('.installed-row').map((row) => row.find('.mono').text())).toEqual(selected === '' ? [] : [`${selected}.jar`])
    expect(toasts(store)).toEqual([])
  })

  it('keeps "browse only" when another instance starts its delete', async () => {
    const { store, wrapper } = await mountMods([fabricInstance('a', 'Alpha'), fabricInstance('b', 'Beta')])
    await wrapper.find('select[name="instance"]').setValue('')
    store.state.busy['delete-b'] = true
    await flushPromises()
    expect((wrapper.find('select[name="instance"]').element as HTMLSelectElement).value).toBe('')
  })
})

describe('ModsView installs and installed files', () => {
  it('installs with dependencies, reports what was missing and lists the new files', async () => {
    const report: ModInstallReport = {
      installed: [file('fabric-api.jar'), file('sodium.jar')],
      skipped: ['Old 1.0 is already installed'],
      missing: ['gone-lib'],
    }
    const { host, store, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], {
      mods_search: () => page([hit('sodium', 'Sodium')]),
      mods_install: () => report,
    })
    host.handlers.mods_list = () => report.installed
    await button(wrapper, 'Install').trigger('click')
    host.emit('mods:progress', { instanceId: 'a', stage: 'downloading', label: 'Fabric API 1.0', done: 0, total: 2, bytesDone: 0, bytesTotal: 10 })
    await flushPromises()
    expect(host.callsOf('mods_install')).toEqual([{ instanceId: 'a', kind: 'mod', projectId: 'sodium', withDependencies: true }])
    expect(toasts(store)).toEqual([
      ['success', 'Sodium: 2 file(s) installed · 1 already present'],
      ['warning', 'Some required dependencies have no build for this instance'],
    ])
    expect(store.state.toasts[1]!.detail).toBe('gone-lib')
    expect(wrapper.findAll('.installed-row').map((row) => row.find('.mono').text())).toEqual(['fabric-api.jar', 'sodium.jar'])
    // Installed files carry their folder's name as the kind, which no tab id matches.
    expect(wrapper.find('[data-testid="installed"]').text()).toContain('mods · modrinth · 2.0 kB')
    expect(host.callsOf('activity_recent').length).toBeGreaterThan(0)
  })

  it('shows the install counter while files arrive and allows one install at a time', async () => {
    const held = deferred<ModInstallReport>()
    const { host, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], {
      mods_search: () => page([hit('one'), hit('two')]),
      mods_install: () => held.promise,
    })
    await wrapper.findAll('button[name="install"]')[0]!.trigger('click')
    host.emit('mods:progress', { instanceId: 'a', stage: 'downloading', label: 'Lib 2.0', done: 1, total: 3, bytesDone: 0, bytesTotal: 1 })
    host.emit('mods:progress', { instanceId: 'other', stage: 'downloading', label: 'Elsewhere', done: 0, total: 1, bytesDone: 0, bytesTotal: 1 })
    await flushPromises()
    expect(wrapper.find('[data-testid="mods-progress"]').text()).toBe('Installing: Lib 2.0 (2/3)')
    expect(wrapper.findAll('button[name="install"]').map((b) => b.attributes('disabled') !== undefined)).toEqual([true, true])
    expect(wrapper.findAll('button[name="install"]')[0]!.text()).toBe('Installing…')
    held.resolve({ installed: [], skipped: [], missing: [] })
    await flushPromises()
    expect(wrapper.find('[data-testid="mods-progress"]').exists()).toBe(false)
  })

  it('adds local files through a multi-file dialog and names the ones already there', async () => {
    const { host, store, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], {
      mods_add_local: () => ({ installed: [file('a.jar', { source: 'local' })], skipped: ['b.jar is already in mods'], missing: [] }),
    })
    const requests: unknown[] = []
    const answers: (string[] | null)[] = [null, ['/home/p/a.jar', '/home/p/b.jar']]
    host.openFiles = async (request) => {
      requests.push(request)
      return answers.shift() ?? null
    }
    await button(wrapper, 'Add files').trigger('click')
    await flushPromises()
    expect(host.callsOf('mods_add_local')).toHaveLength(0)
    await button(wrapper, 'Add files').trigger('click')
    await flushPromises()
    expect(requests[0]).toEqual({ title: 'Add mods', filters: [{ name: 'Mods', extensions: ['jar'] }] })
    expect(host.callsOf('mods_add_local')).toEqual([{ instanceId: 'a', kind: 'mod', paths: ['/home/p/a.jar', '/home/p/b.jar'] }])
    expect(toasts(store)).toEqual([
      ['success', '1 file(s) added · 1 already present'],
      ['info', 'Already in the folder'],
    ])
    expect(store.state.toasts[1]!.detail).toBe('b.jar is already in mods')
  })

  it('toggles and removes installed files by their folder kind, asking before a removal', async () => {
    const listed = [file('a.jar', { verified: false }), file('gone.jar', { present: false }), file('pack.zip', { kind: 'resourcepacks', enabled: false, source: 'local' })]
    const { host, store, wrapper, boxes } = await mountMods(
      [fabricInstance('a', 'Alpha')],
      { mods_list: () => listed, mod_toggle: () => null, mod_remove: () => '/data/backups/mods/a/20260101-000000-a.jar' },
      [1, 0],
    )
    const rows = wrapper.findAll('.installed-row')
    expect(rows[0]!.text()).toContain('unverified')
    expect(rows[1]!.text()).toContain('missing')
    expect(rows[1]!.find('button[name="toggle"]').attributes('disabled')).toBeDefined()
    expect(rows[2]!.text()).toContain('resourcepacks · local')
    await rows[2]!.find('button[name="toggle"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('mod_toggle')).toEqual([{ instanceId: 'a', kind: 'resourcepacks', filename: 'pack.zip', enabled: true }])

    await rows[0]!.find('button[name="remove"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('mod_remove')).toHaveLength(0)
    await rows[0]!.find('button[name="remove"]').trigger('click')
    await flushPromises()
    expect(boxes[0]!.title).toBe('Remove file')
    expect(boxes[0]!.message).toContain('Remove "\u2066a.jar\u2069" from this instance?')
    expect(host.callsOf('mod_remove')).toEqual([{ instanceId: 'a', kind: 'mods', filename: 'a.jar' }])
    expect(toasts(store)).toEqual([['success', 'Moved to backups']])
  })

  it('lists updates with an empty current version and says when everything is current', async () => {
    const answers = [[{ filename: 'a.jar', projectId: 'p', current: null, latest: '2.0' }], []]
    const { store, wrapper } = await mountMods([fabricInstance('a', 'Alpha')], { mods_check_updates: () => answers.shift() })
    await button(wrapper, 'Check updates').trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="updates"]').text()).toContain('a.jar —  → 2.0')
    await button(wrapper, 'Check updates').trigger('click')
    await flushPromises()
    expect(toasts(store)).toEqual([
      ['info', '1 update(s) available'],
      ['success', 'Everything is up to date'],
    ])
  })
})

describe('ModsView folder names', () => {
  // In Arabic the hint read "/mods": the folder stood bare between two translated halves, and the sentence took its
  // slash. It is one left-to-right piece of the sentence now, in every language.
  it.each(['ar', 'ur', 'en'])('shows where files go as one left-to-right piece (%s)', async (language) => {
    const { wrapper } = await mountMods([fabricInstance('a', 'Alpha')])
    const { setLanguage } = await import('../i18n')
    await setLanguage(language)
    await flushPromises()
    expect(wrapper.text()).toContain('\u2066mods/\u2069')
    await setLanguage('en')
  })
})

describe('mods view helpers', () => {
  it.each([
    { count: 1_234_567, text: '1.2M downloads' },
    { count: 2_500_000, text: '2.5M downloads' },
    { count: 15_400, text: '15k downloads' },
    { count: 999, text: '999 downloads' },
  ])('reads $count downloads as "$text"', async ({ count, text }) => {
    const { translate } = await import('../i18n')
    expect(downloadCountText(count, translate)).toBe(text)
  })

  it.each([
    { done: 0, total: 1, counter: '' },
    { done: 0, total: 4, counter: '1/4' },
    { done: 4, total: 4, counter: '4/4' },
  ])('counts file $done of $total as "$counter"', ({ done, total, counter }) => {
    expect(progressCounter({ instanceId: 'a', stage: 'downloading', label: '', done, total, bytesDone: 0, bytesTotal: 0 })).toBe(counter)
  })
})
