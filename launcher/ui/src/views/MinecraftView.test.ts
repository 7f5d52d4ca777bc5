import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { InstallProgress, LoaderBuild, McVersion } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'

const versions: McVersion[] = [
  { id: '1.21.4', versionType: 'release', releaseTime: '2024-12-03T10:12:57+00:00', installed: true },
  { id: '24w14a', versionType: 'snapshot', releaseTime: '2024-04-03T12:00:00+00:00', installed: false },
  { id: '1.20.4', versionType: 'release', releaseTime: '2023-12-07T12:56:20+00:00', installed: false },
]

function build(version: string, stable: boolean): LoaderBuild {
  return { loader: 'fabric', version, stable }
}

function progress(overrides: Partial<InstallProgress>): InstallProgress {
  return { versionId: '1.20.4', stage: 'version', label: '', bytesDone: 0, bytesTotal: 0, filesDone: 0, filesTotal: 0, ...overrides }
}

async function mountMinecraft(handlers: Record<string, Handler> = {}) {
  vi.resetModules()
  const host = createFakeHost({
    minecraft_versions: () => versions,
    download_tasks: () => [],
    instances_list: () => [],
    activity_recent: () => [],
    ...handlers,
  })
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.versions = versions
  const { default: MinecraftView } = await import('./MinecraftView.vue')
  const wrapper = mount(MinecraftView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper }
}

type Mounted = Awaited<ReturnType<typeof mountMinecraft>>

async function choose(wrapper: Mounted['wrapper'], name: string, value: string) {
  await wrapper.find(`select[name="${name}"]`).setValue(value)
  await flushPromises()
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('MinecraftView', () => {
  it('lists versions with their type and installed state', async () => {
    const { wrapper } = await mountMinecraft()
    const rows = wrapper.findAll('[data-testid="version-list"] .list-row').map((row) => row.text())
    expect(rows[0]).toContain('Installed')
    expect(rows[1]).toContain('snapshot')
    expect(rows[1]).toContain('2024-04-03')
    const options = wrapper.findAll('select[name="mcVersion"] option').map((option) => option.text())
    expect(options).toEqual(['Choose a version', '1.21.4 — installed', '24w14a (snapshot)', '1.20.4'])
  })

  it('asks for loader builds only once a version is chosen, and picks the first stable one', async () => {
    const { host, wrapper } = await mountMinecraft({
      loader_versions: () => [build('0.16.0-beta.1', false), build('0.15.11', true)],
    })
    await choose(wrapper, 'loader', 'fabric')
    expect(host.callsOf('loader_versions')).toHaveLength(0)
    await choose(wrapper, 'mcVersion', '1.20.4')
    expect(host.callsOf('loader_versions')).toEqual([{ loader: 'fabric', mcVersion: '1.20.4' }])
    const select = wrapper.find('select[name="loaderVersion"]').element as HTMLSelectElement
    expect(select.value).toBe('0.15.11')
    expect(wrapper.find('select[name="loaderVersion"] option').text()).toBe('0.16.0-beta.1 (pre-release)')

    await wrapper.find('button[name="install"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('version_install')).toEqual([{ mcVersion: '1.20.4', loader: 'fabric', loaderVersion: '0.15.11' }])
  })

  it('warns about an empty build list and keeps the install button disabled', async () => {
    const { store, wrapper } = await mountMinecraft({ loader_versions: () => [] })
    await choose(wrapper, 'loader', 'quilt')
    await choose(wrapper, 'mcVersion', '1.20.4')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toContainEqual([
      'warning',
      'No quilt build exists for Minecraft 1.20.4',
    ])
    expect(wrapper.find('button[name="install"]').attributes('disabled')).toBeDefined()
  })

  it('keeps only the newest loader list when answers arrive out of order', async () => {
    const slow = deferred<LoaderBuild[]>()
    const { wrapper } = await mountMinecraft({
      loader_versions: (args) => (args.mcVersion === '1.21.4' ? slow.promise : [build('0.15.11', true)]),
    })
    await choose(wrapper, 'loader', 'fabric')
    await choose(wrapper, 'mcVersion', '1.21.4')
    await choose(wrapper, 'mcVersion', '1.20.4')
    slow.resolve([build('0.16.9', true)])
    await flushPromises()
    const options = wrapper.findAll('select[name="loaderVersion"] option').map((option) => option.text())
    expect(options).toEqual(['0.15.11'])
  })

  it('shows the running install and cancels that install, not the form', async () => {
    const running = deferred<unknown>()
    const { host, store, wrapper } = await mountMinecraft({
      version_install: () => running.promise,
      version_cancel: () => true,
    })
    await choose(wrapper, 'mcVersion', '1.20.4')
    await wrapper.find('button[name="install"]').trigger('click')
    await flushPromises()
    await choose(wrapper, 'mcVersion', '1.21.4')

    // The store keeps the last install:progress payload; the view draws whatever it holds.
    store.state.install = progress({ stage: 'assets', label: 'asset icons/a.png', bytesDone: 512, bytesTotal: 2048, filesDone: 1, filesTotal: 4 })
    await flushPromises()
    expect(wrapper.find('[data-testid="install-status"]').text()).toBe('assets · 1/4 files')
    expect(wrapper.text()).toContain('asset icons/a.png — 512 B / 2.0 kB')
    expect((wrapper.find('[data-testid="install-bar"]').element as HTMLElement).style.width).toBe('25%')
    expect(wrapper.find('button[name="install"]').attributes('disabled')).toBeDefined()

    const cancel = wrapper.findAll('button').find((candidate) => candidate.text() === 'Cancel')
    await cancel!.trigger('click')
    await flushPromises()
    expect(host.callsOf('version_cancel')).toEqual([{ mcVersion: '1.20.4', loader: 'vanilla' }])

    store.state.install = progress({ stage: 'done' })
    await flushPromises()
    expect((wrapper.find('[data-testid="install-bar"]').element as HTMLElement).style.width).toBe('100%')
    running.reject({ code: 'cancelled', message: 'operation cancelled' })
    await flushPromises()
    expect(store.state.installing).toBeNull()
    expect(wrapper.find('[data-testid="install-bar"]').exists()).toBe(false)
  })
  it('names the official installer for Forge and NeoForge and sends the chosen build to it', async () => {
    const { host, store, wrapper } = await mountMinecraft({
      loader_versions: (args) => [{ loader: args.loader as LoaderBuild['loader'], version: '49.0.1', stable: true }],
      version_install: () => ({ versionId: '1.20.4-forge-49.0.1', filesDownloaded: 3, bytes: 0, method: 'installer' }),
    })
    await choose(wrapper, 'loader', 'fabric')
    expect(wrapper.text()).not.toContain('The launcher runs')
    await choose(wrapper, 'loader', 'neoforge')
    expect(wrapper.text()).toContain(
      'The launcher runs the official NeoForge installer. It installs vanilla Minecraft the game version first, because the installer needs it.',
    )
    await choose(wrapper, 'loader', 'forge')
    await choose(wrapper, 'mcVersion', '1.20.4')
    expect(wrapper.text()).toContain('The launcher runs the official Forge installer. It installs vanilla Minecraft 1.20.4 first')

    await wrapper.find('button[name="install"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('version_install')).toEqual([{ mcVersion: '1.20.4', loader: 'forge', loaderVersion: '49.0.1' }])
    expect(JSON.stringify(store.state.toasts)).toContain("Installed by the loader's own official installer")
  })
})
