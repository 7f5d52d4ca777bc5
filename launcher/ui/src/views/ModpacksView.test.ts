import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { MessageBoxRequest, OpenFileRequest, SaveFileRequest } from '../api/bridge'
import type { Instance, ModpackResult, SearchPage } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { sampleInstance, sampleSearchHit, sampleSearchPage } from '../testing/records'
import { button, toasts } from '../testing/viewQueries'

const hit = (projectId: string, title = projectId, versions = ['1.20.1']) =>
  sampleSearchHit(projectId, { title, versions, projectType: 'modpack', downloads: 2_500_000 })
const page = sampleSearchPage

function result(extra: Partial<ModpackResult> = {}): ModpackResult {
  return {
    instanceId: 'new',
    name: 'Hub',
    mcVersion: '1.20.1',
    loader: 'fabric',
    loaderVersion: '0.16.5',
    files: 3,
    skipped: 1,
    overrides: 2,
    needsInstall: false,
    ...extra,
  }
}

// A fresh store and fake host with the view mounted; message boxes and open dialogs answer from queues.
async function mountModpacks(handlers: Record<string, Handler> = {}, boxAnswers: (number | null)[] = [], files: (string | null)[] = []) {
  vi.resetModules()
  vi.useFakeTimers()
  const host = createFakeHost({
    minecraft_versions: () => [
      { id: '1.21.4', versionType: 'release', releaseTime: null, installed: false },
      { id: '24w14a', versionType: 'snapshot', releaseTime: null, installed: false },
    ],
    modpacks_search: () => page([]),
    instances_list: () => [],
    ...handlers,
  })
  const boxes: MessageBoxRequest[] = []
  host.messageBox = async (box) => {
    boxes.push(box)
    return boxAnswers.shift() ?? null
  }
  const dialogs: OpenFileRequest[] = []
  host.openFile = async (request) => {
    dialogs.push(request)
    return files.shift() ?? null
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  const { default: ModpacksView } = await import('./ModpacksView.vue')
  const wrapper = mount(ModpacksView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, boxes, dialogs }
}

afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('ModpacksView search and install', () => {
  it('searches on showing and lists the newest four game versions of a hit', async () => {
    const { host, wrapper } = await mountModpacks({
      modpacks_search: () => page([hit('hub', 'Hub', ['1.20.1', '1.20.4', '1.21', '1.21.1', '1.21.4'])], 30),
    })
    expect(host.callsOf('modpacks_search')).toEqual([{ query: '', mcVersion: null, loader: null, offset: 0 }])
    expect(wrapper.find('[data-testid="hit-tags"]').text()).toBe('a · b · c · d · e · f · MC 1.21.4, 1.21.1, 1.21, 1.20.4')
    expect(wrapper.find('[data-testid="hit"]').text()).toContain('by someone · 2.5M downloads')
    expect(button(wrapper, 'Load more (29 left)').exists()).toBe(true)

    await wrapper.find('input[name="versionFilter"]').setValue(' 1.21 ')
    await wrapper.find('select[name="loaderFilter"]').setValue('quilt')
    vi.advanceTimersByTime(450)
    expect(host.callsOf('modpacks_search').slice(1)).toEqual([{ query: '', mcVersion: '1.21', loader: 'quilt', offset: 0 }])
  })

  it('sends nothing more on Enter after a pause: the delay has already asked for the same search', async () => {
    const answer = deferred<SearchPage>()
    const { host, wrapper } = await mountModpacks()
    host.handlers.modpacks_search = () => answer.promise
    await wrapper.find('input[name="query"]').setValue('skyblock')
    await wrapper.find('select[name="loaderFilter"]').setValue('fabric')
    vi.advanceTimersByTime(1000)
    await wrapper.find('form').trigger('submit')
    answer.resolve(page([hit('sky', 'Sky')]))
    await flushPromises()
    await wrapper.find('form').trigger('submit')
    expect(host.callsOf('modpacks_search').slice(1)).toEqual([{ query: 'skyblock', mcVersion: null, loader: 'fabric', offset: 0 }])

    // A changed filter and Enter at once: one search, with the new filter.
    await wrapper.find('select[name="loaderFilter"]').setValue('quilt')
    await wrapper.find('form').trigger('submit')
    vi.advanceTimersByTime(1000)
    await wrapper.find('form').trigger('submit')
    expect(host.callsOf('modpacks_search').slice(1).map((call) => call.loader)).toEqual(['fabric', 'quilt'])
  })

  it('installs after a Yes with no loader for "any", shows the result card and warns of a missing version', async () => {
    const { host, store, wrapper, boxes } = await mountModpacks(
      {
        modpacks_search: () => page([hit('hub', 'Hub')]),
        modpack_install: () => result({ needsInstall: true }),
      },
      [0],
    )
    await button(wrapper, 'Install').trigger('click')
    await flushPromises()
    expect(boxes[0]!.message).toContain('Any Minecraft version · any loader')
    expect(host.callsOf('modpack_install')).toEqual([{ projectId: 'hub', mcVersion: null, loader: null, title: 'Hub' }])
    expect(toasts(store)).toEqual([
      ['success', 'Installed Hub'],
      ['warning', '1.20.1 fabric is not installed yet'],
    ])
    const card = wrapper.find('[data-testid="last-result"]')
    expect(card.text()).toContain('Version missing')
    expect(card.text()).toContain('Minecraft 1.20.1 · fabric 0.16.5 — 3 file(s) · 2 override(s) · 1 already present')
    await button(wrapper, 'Install the game version').trigger('click')
    expect(store.state.section).toBe('minecraft')
  })

  it('does nothing on No', async () => {
    const { host, wrapper } = await mountModpacks({ modpacks_search: () => page([hit('hub')]) }, [1])
    await button(wrapper, 'Install').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_install')).toEqual([])
  })
})

describe('ModpacksView imports', () => {
  it('inspects a chosen pack, asks, then imports it with no name', async () => {
    const { host, store, wrapper, boxes, dialogs } = await mountModpacks(
      {
        modpack_inspect: () => ({
          name: 'Hub',
          summary: '',
          mcVersion: '1.20.1',
          loader: 'fabric',
          loaderVersion: '0.16.5',
          source: 'mrpack',
          files: 3,
          overrides: 0,
        }),
        modpack_import: () => result(),
      },
      [0],
      ['/packs/hub.mrpack'],
    )
    await button(wrapper, 'Import a pack').trigger('click')
    await flushPromises()
    expect(dialogs[0]!.filters).toEqual([{ name: 'Pack file', extensions: ['mrpack', 'zip'] }])
    expect(host.callsOf('modpack_inspect')).toEqual([{ path: '/packs/hub.mrpack' }])
    expect(boxes[0]!.message).toContain('Minecraft 1.20.1 · fabric 0.16.5\n3 file(s), 0 override(s)')
    expect(host.callsOf('modpack_import')).toEqual([{ path: '/packs/hub.mrpack', name: null }])
    expect(toasts(store)).toEqual([['success', 'Imported Hub']])
    expect(button(wrapper, 'Import a pack').attributes('disabled')).toBeUndefined()
  })

  it('shows a failed inspection and keeps the last result empty', async () => {
    const { host, store, wrapper } = await mountModpacks(
      { modpack_inspect: () => Promise.reject({ code: 'invalid_input', message: 'not a modpack' }) },
      [],
      ['/packs/x.zip'],
    )
    await button(wrapper, 'Import a pack').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_import')).toEqual([])
    expect(toasts(store)[0]![0]).toBe('error')
    expect(wrapper.find('[data-testid="last-result"]').exists()).toBe(false)
  })

  it('fills the name from a chosen zip, warns on an empty version, then imports it', async () => {
    const { host, store, wrapper } = await mountModpacks({ modpack_import_archive: () => result({ files: 0, overrides: 5 }) }, [], [
      'C:\\packs\\Pack.ZIP',
    ])
    await button(wrapper, 'Choose a zip').trigger('click')
    await flushPromises()
    expect((wrapper.find('input[name="zipName"]').element as HTMLInputElement).value).toBe('Pack')
    expect((wrapper.find('input[name="zipVersion"]').element as HTMLInputElement).value).toBe('1.21.4')

    await wrapper.find('input[name="zipVersion"]').setValue('  ')
    await button(wrapper, 'Import this zip').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_import_archive')).toEqual([])
    expect(toasts(store)).toEqual([['warning', 'Give the pack a name and a Minecraft version']])

    await wrapper.find('input[name="zipVersion"]').setValue('1.20.1')
    await wrapper.find('input[name="zipLoaderVersion"]').setValue(' 0.15 ')
    await button(wrapper, 'Import this zip').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_import_archive')).toEqual([
      { path: 'C:\\packs\\Pack.ZIP', name: 'Pack', mcVersion: '1.20.1', loader: 'fabric', loaderVersion: '0.15' },
    ])
    expect(toasts(store).at(-1)).toEqual(['success', 'Imported Hub'])
    // The zip and its loader version are cleared; the rest of the form stays.
    expect(wrapper.find('[data-testid="zip-path"]').exists()).toBe(false)
    expect((wrapper.find('input[name="zipLoaderVersion"]').element as HTMLInputElement).value).toBe('')
    expect((wrapper.find('input[name="zipName"]').element as HTMLInputElement).value).toBe('Pack')
  })
})

// A Fabric instance: the export list shows each one's version and loader.
function instance(id: string, name: string): Instance {
  return { ...sampleInstance(id, name), mcVersion: '1.20.1', loader: 'fabric' }
}

describe('ModpacksView folder names', () => {
  // The folders a hand-zipped pack holds stood bare between two translated halves: "/mods" in Arabic.
  it.each(['ar', 'en'])('names the folders of a hand-zipped pack as left-to-right pieces (%s)', async (language) => {
    const { wrapper } = await mountModpacks()
    const { setLanguage } = await import('../i18n')
    await setLanguage(language)
    await flushPromises()
    for (const piece of ['mods/', 'config/', 'options.txt']) expect(wrapper.text()).toContain(`\u2066${piece}\u2069`)
    await setLanguage('en')
  })
})

describe('ModpacksView export', () => {
  it('saves the chosen instance as a pack under a name made from it and reports the size', async () => {
    let finish: (value: unknown) => void = () => {}
    const { host, store, wrapper } = await mountModpacks({
      instances_list: () => [instance('one', 'My Pack! (v2)'), instance('two', 'Other')],
      modpack_export: () => new Promise((resolve) => (finish = resolve)),
    })
    await store.loadInstances()
    await flushPromises()
    const saves: SaveFileRequest[] = []
    const answers: (string | null)[] = [null, '/out/my.zip']
    host.saveFile = async (request) => {
      saves.push(request)
      return answers.shift() ?? null
    }
    const options = wrapper.findAll('select[name="exportInstance"] option').map((option) => option.text())
    expect(options).toEqual(['Choose…', 'My Pack! (v2) — 1.20.1 fabric', 'Other — 1.20.1 fabric'])
    expect(button(wrapper, 'Export as a pack').attributes('disabled')).toBeDefined()

    await wrapper.find('select[name="exportInstance"]').setValue('one')
    await button(wrapper, 'Export as a pack').trigger('click')
    await flushPromises()
    // A cancelled dialog sends nothing.
    expect(saves[0]).toMatchObject({
      title: 'Export modpack',
      defaultPath: 'my-pack-v2-pack.zip',
      filters: [{ name: 'Orvane modpack', extensions: ['zip'] }],
    })
    expect(host.callsOf('modpack_export')).toEqual([])

    await button(wrapper, 'Export as a pack').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_export')).toEqual([{ instanceId: 'one', path: '/out/my.zip' }])
    expect(button(wrapper, 'Exporting…').attributes('disabled')).toBeDefined()
    finish({ path: '/out/my.zip', files: 7, bytes: 2048 })
    await flushPromises()
    expect(toasts(store)).toEqual([['success', 'Modpack exported']])
    expect(store.state.toasts.at(-1)!.detail).toBe('7 file(s) · 2.0 kB')
    expect(button(wrapper, 'Export as a pack').attributes('disabled')).toBeUndefined()
  })

  // The export list offered, and kept chosen, an instance whose delete was moving it away.
  it('neither offers nor keeps an instance whose delete starts', async () => {
    const { host, store, wrapper } = await mountModpacks({ instances_list: () => [instance('one', 'One'), instance('two', 'Two')] })
    await store.loadInstances()
    await flushPromises()
    const select = wrapper.find('select[name="exportInstance"]')
    await select.setValue('one')
    store.state.busy['delete-one'] = true
    await flushPromises()
    expect((select.element as HTMLSelectElement).value).toBe('')
    expect(select.find('option[value="one"]').attributes('disabled')).toBeDefined()
    expect(select.find('option[value="two"]').attributes('disabled')).toBeUndefined()
    await button(wrapper, 'Export as a pack').trigger('click')
    await flushPromises()
    expect(host.callsOf('modpack_export')).toEqual([])
  })

  it('shows a failed export', async () => {
    const { host, store, wrapper } = await mountModpacks({
      instances_list: () => [instance('one', 'One')],
      modpack_export: () => Promise.reject({ code: 'not_found', message: 'instance one' }),
    })
    await store.loadInstances()
    host.saveFile = async () => '/out/one.zip'
    await flushPromises()
    await wrapper.find('select[name="exportInstance"]').setValue('one')
    await button(wrapper, 'Export as a pack').trigger('click')
    await flushPromises()
    expect(toasts(store)[0]![0]).toBe('error')
  })
})
