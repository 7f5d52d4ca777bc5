import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { AccountView, ActivityEntry, DeviceCodeView, Instance } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { sampleInstance, sampleSettings, sampleSystem } from '../testing/records'
import { button, toasts } from '../testing/viewQueries'

const code: DeviceCodeView = {
  deviceCode: 'device-secret',
  userCode: 'ABCD-EFGH',
  verificationUri: 'https://www.microsoft.com/link',
  expiresIn: 900,
  interval: 5,
  message: '',
}
const tester: AccountView = { uuid: '0f1e2d3c4b5a6978', name: 'Tester', xuid: null, persistent: true, sessionActive: true }

// A fresh store on a fake host, with the view mounted over it; `opened` collects what went to the browser.
async function mountHome(instances: Instance[] = [], handlers: Record<string, Handler> = {}, account: AccountView | null = null) {
  vi.resetModules()
  const host = createFakeHost({ activity_recent: () => [], ...handlers })
  const opened: string[] = []
  host.openUrl = async (url) => {
    opened.push(url)
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.settings = sampleSettings({ offlineUsername: 'Steve' })
  store.state.system = sampleSystem()
  store.state.instances = instances
  store.state.account = account
  const { default: DashboardView } = await import('./DashboardView.vue')
  const wrapper = mount(DashboardView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, opened }
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('DashboardView', () => {
  it('shows the device code while Microsoft is waited for, then the signed-in account', async () => {
    const completion = deferred<AccountView>()
    const { host, store, wrapper, opened } = await mountHome([], {
      auth_begin: () => code,
      auth_complete: () => completion.promise,
    })
    await button(wrapper, 'Sign in with Microsoft').trigger('click')
    await flushPromises()

    expect(opened).toEqual(['https://www.microsoft.com/link'])
    expect(wrapper.find('[data-testid="user-code"]').text()).toBe('ABCD-EFGH')
    expect(wrapper.text()).toContain('Waiting for Microsoft…')
    expect(host.callsOf('auth_complete')).toEqual([{ deviceCode: 'device-secret', expiresIn: 900, interval: 5 }])

    completion.resolve(tester)
    await flushPromises()
    const card = wrapper.find('[data-testid="account"]')
    expect(card.text()).toContain('Tester')
    expect(card.text()).toContain('Signed in')
    expect(card.text()).toContain('Session sealed on this computer.')
    expect(card.text()).toContain('0f1e2d3c')
    expect(card.text()).not.toContain('ABCD-EFGH')
    expect(toasts(store)).toContainEqual(['success', 'Signed in as Tester'])
  })

  it('says the sign-in was not completed when no account comes back, and copies the code', async () => {
    const completion = deferred<AccountView>()
    const { store, wrapper } = await mountHome([], { auth_begin: () => code, auth_complete: () => completion.promise })
    const writes: string[] = []
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void writes.push(text) },
    })
    await button(wrapper, 'Sign in with Microsoft').trigger('click')
    await flushPromises()
    await button(wrapper, 'Copy code').trigger('click')
    await flushPromises()
    expect(writes).toEqual(['ABCD-EFGH'])

    completion.reject({ code: 'auth', message: 'authentication failed: the sign-in was declined' })
    await flushPromises()
    expect(toasts(store)).toEqual([
      ['info', 'Code copied'],
      ['error', 'authentication failed: the sign-in was declined'],
      ['warning', 'Sign-in was not completed'],
    ])
    expect(wrapper.find('[data-testid="user-code"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('Sign in with Microsoft')
  })

  it('restores or forgets a saved account', async () => {
    const saved = { ...tester, sessionActive: false }
    const { host, store, wrapper } = await mountHome([], { auth_resume: () => tester, auth_sign_out: () => null }, saved)
    expect(wrapper.text()).toContain('Saved account without a live session.')
    await button(wrapper, 'Restore session').trigger('click')
    await flushPromises()
    expect(store.state.account).toEqual(tester)
    expect(toasts(store)).toContainEqual(['success', 'Session restored for Tester'])

    await button(wrapper, 'Forget account').trigger('click')
    await flushPromises()
    expect(host.callsOf('auth_sign_out')).toHaveLength(1)
    expect(store.state.account).toBeNull()
    expect(wrapper.find('input[name="playerName"]').exists()).toBe(true)
  })

  it('saves only a valid player name, with the rest of the settings unchanged', async () => {
    const { host, wrapper } = await mountHome([], {
      settings_save: (args) => ({ settings: args.settings, warnings: [] }),
      minecraft_versions: () => [],
    })
    const input = wrapper.find('input[name="playerName"]')
    expect((input.element as HTMLInputElement).value).toBe('Steve')
    for (const bad of ['ab', 'abcdefghijklmnopq', 'two words']) {
      await input.setValue(bad)
      expect(button(wrapper, 'Save').attributes('disabled')).toBeDefined()
      expect(wrapper.text()).toContain('3–16 letters, digits or underscores.')
    }
    await input.setValue(' Steve_01 ')
    expect(wrapper.text()).not.toContain('3–16 letters')
    await wrapper.find('form').trigger('submit')
    await flushPromises()
    expect(host.callsOf('settings_save')).toEqual([{ settings: sampleSettings({ offlineUsername: 'Steve_01' }) }])
  })

  it('installs Java 21 with progress from its own events only, and lists the new runtime and its entry', async () => {
    const install = deferred<unknown>()
    const { host, store, wrapper } = await mountHome([], { java_install: () => install.promise })
    expect(wrapper.text()).toContain('No Java runtime found')
    await button(wrapper, 'Download Java 21 (Temurin)').trigger('click')
    expect(host.callsOf('java_install')).toEqual([{ major: 21 }])
    expect(button(wrapper, 'Downloading Java 21…').attributes('disabled')).toBeDefined()

    host.emit('java:progress', { major: 17, bytesDone: 90, bytesTotal: 100 })
    await flushPromises()
    expect(wrapper.find('.java-progress').exists()).toBe(false)
    host.emit('java:progress', { major: 21, bytesDone: 25, bytesTotal: 100 })
    await flushPromises()
    expect(wrapper.find('.java-progress .progress-fill').attributes('style')).toContain('width: 25%')

    const runtime = { path: '/java/21/bin/java', version: '21.0.5', major: 21, vendor: 'Eclipse Adoptium', arch: 'x64', source: 'launcher' }
    host.handlers.activity_recent = () => [{ id: 1, at: '2026-01-02T03:04:05Z', level: 'info', source: 'java', message: 'installed Java 21', details: null }]
    install.resolve([runtime])
    await flushPromises()
    expect(wrapper.find('[data-testid="activity"]').text()).toContain('installed Java 21')
    expect(store.state.system?.java).toEqual([runtime])
    expect(wrapper.text()).toContain('Java 21')
    expect(toasts(store)).toContainEqual(['success', 'Java 21 installed'])
    wrapper.unmount()
    expect(host.listenerCount('java:progress')).toBe(0)
  })

  it('puts the first instance in front and lists the activity', async () => {
    const hero = { ...sampleInstance('a', 'Survival'), playtimeSeconds: 3725, loader: 'Fabric', loaderVersion: '0.16.9' }
    const { store, wrapper } = await mountHome([hero, sampleInstance('b', 'Other')], { instance_launch: () => ({ pid: 42 }), instances_list: () => [] })
    store.state.activity = [{ id: 1, at: '2026-01-02T03:04:05Z', level: 'info', source: 'auth', message: 'signed in as Tester', details: 'session saved' }]
    await flushPromises()
    const heroCard = wrapper.find('[data-testid="hero"]')
    expect(heroCard.text()).toContain('1.21.4 · fabric 0.16.9')
    expect(heroCard.text()).toContain('Minecraft 1.21.4 · played 1h 2m')
    const activity = wrapper.find('[data-testid="activity"]').text()
    expect(activity).toContain('signed in as Tester')
    expect(activity).toContain('session saved')
    expect(activity).toContain('2026-01-02 03:04:05')
    await button(wrapper, 'Play').trigger('click')
    await flushPromises()
    expect(store.state.toasts.map((toast) => toast.message)).toContain('Minecraft is starting')
  })

  // Home used to offer Play and the folder of an instance whose delete was moving it away.
  it('offers neither Play nor the folder of the instance in front while its delete is under way', async () => {
    const { store, wrapper } = await mountHome([sampleInstance('a', 'Survival')])
    const hero = wrapper.find('[data-testid="hero"]')
    expect(button(wrapper, 'Play').attributes('disabled')).toBeUndefined()
    store.state.busy['delete-a'] = true
    await flushPromises()
    expect(button(wrapper, 'Play').attributes('disabled')).toBeDefined()
    expect(button(wrapper, 'Folder').attributes('disabled')).toBeDefined()
    expect(hero.text()).toContain('Being removed…')
  })

  it('reads the stored activity each time it is shown and after its own launch', async () => {
    const stored: ActivityEntry[] = []
    const entry = (id: number, message: string): ActivityEntry => ({ id, at: '2026-01-02T03:04:05Z', level: 'info', source: 'launch', message, details: null })
    stored.unshift(entry(1, 'instance Survival created'))
    const { wrapper } = await mountHome([sampleInstance('a', 'Survival')], {
      activity_recent: () => [...stored],
      instances_list: () => [sampleInstance('a', 'Survival')],
      instance_launch: () => {
        stored.unshift(entry(2, 'launched Survival'))
        return { pid: 42 }
      },
    })
    const activity = () => wrapper.find('[data-testid="activity"]').text()
    expect(activity()).toContain('instance Survival created')

    await button(wrapper, 'Play').trigger('click')
    await flushPromises()
    expect(activity()).toContain('launched Survival')
  })

  it('writes free and total memory as sizes', async () => {
    const { wrapper } = await mountHome()
    const memory = wrapper.findAll('.fact')[1]!.text()
    expect(memory).toContain('8.0 GB free')
    expect(memory).toContain('of 16 GB')
  })

  it('offers Voxmere and instance creation when there is no instance', async () => {
    const { store, wrapper } = await mountHome()
    expect(wrapper.find('[data-testid="hero"]').text()).toContain('Your worlds')
    expect(wrapper.text()).toContain('Create an instance to start playing.')
    await button(wrapper, 'Voxmere').trigger('click')
    expect(store.state.section).toBe('voxmere')
  })
})
