import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { BedrockScan } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'

const world = { name: 'Hills', path: '/r/com.mojang/minecraftWorlds/a', source: 'Minecraft for Windows', kind: 'world' }
const pack = { name: 'Resource packs', path: '/r/com.mojang/resource_packs', source: 'Minecraft for Windows', kind: 'pack' }

function scanOf(overrides: Partial<BedrockScan> = {}): BedrockScan {
  return { supported: true, installed: true, detectionError: null, folders: [world, pack], ...overrides } as BedrockScan
}

async function mountBedrock(handlers: Record<string, Handler>) {
  vi.resetModules()
  const host = createFakeHost({ bedrock_scan: () => scanOf(), ...handlers })
  const opened: string[] = []
  host.openUrl = async (url: string) => {
    opened.push(url)
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const { default: BedrockView } = await import('./BedrockView.vue')
  const wrapper = mount(BedrockView, { attachTo: document.body })
  await flushPromises()
  return { host, wrapper, opened }
}

type Mounted = Awaited<ReturnType<typeof mountBedrock>>

function buttonTexts(wrapper: Mounted['wrapper']): string[] {
  return wrapper.findAll('button').map((button) => button.text())
}

async function click(wrapper: Mounted['wrapper'], text: string) {
  const found = wrapper.findAll('button').find((button) => button.text() === text)
  if (!found) throw new Error(`no button ${text}`)
  await found.trigger('click')
  await flushPromises()
}

describe('BedrockView', () => {
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('shows only the availability note and the server guide where the client is not supported', async () => {
    const { wrapper, opened } = await mountBedrock({
      bedrock_scan: () => scanOf({ supported: false, installed: false, detectionError: 'Windows system path is unavailable.' }),
    })
    expect(wrapper.text()).toContain('Bedrock client integration is available on Windows only.')
    expect(wrapper.text()).not.toContain('Windows system path is unavailable.')
    expect(wrapper.text()).not.toContain('Hills')
    expect(buttonTexts(wrapper)).toEqual(['Refresh', 'Open server guide'])
    await click(wrapper, 'Open server guide')
    expect(opened).toEqual(['https://learn.microsoft.com/minecraft/creator/documents/bedrockserver/getting-started'])
  })

  it('lists worlds and pack folders and opens the chosen one', async () => {
    const { wrapper, host } = await mountBedrock({ bedrock_open_folder: () => null })
    expect(wrapper.get('[data-testid="bedrock-worlds"]').text()).toContain('Local worlds (1)')
    expect(wrapper.get('[data-testid="bedrock-worlds"]').text()).toContain('Hills')
    expect(wrapper.get('[data-testid="bedrock-packs"]').text()).toContain('Pack folders (1)')
    expect(wrapper.text()).toContain('Installed for the current Windows user.')
    expect(buttonTexts(wrapper)).toContain('Launch Bedrock')
    await wrapper.get('button[aria-label="Open folder for Resource packs"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('bedrock_open_folder')).toEqual([{ path: pack.path }])
  })

  it('says what detection found when the app is missing, and offers the download instead of the launch', async () => {
    const cases: { scan: BedrockScan; shown: string }[] = [
      { scan: scanOf({ installed: false, folders: [] }), shown: 'Minecraft for Windows was not found for this user.' },
      { scan: scanOf({ installed: false, detectionError: 'Windows app detection timed out.' }), shown: 'Windows app detection timed out.' },
    ]
    for (const c of cases) {
      const { wrapper, opened } = await mountBedrock({ bedrock_scan: () => c.scan })
      expect(wrapper.text()).toContain(c.shown)
      expect(buttonTexts(wrapper)).not.toContain('Launch Bedrock')
      if (c.scan.folders.length === 0) {
        expect(wrapper.text()).toContain('No accessible worlds found.')
        expect(wrapper.text()).toContain('No accessible pack folders found.')
      }
      await click(wrapper, 'Official download')
      expect(opened).toEqual(['https://www.minecraft.net/download'])
      wrapper.unmount()
    }
  })

  it('runs one action at a time and disables every button meanwhile', async () => {
    const launch = deferred<null>()
    const { wrapper, host } = await mountBedrock({ bedrock_launch: () => launch.promise })
    await click(wrapper, 'Launch Bedrock')
    expect(wrapper.findAll('button').every((button) => button.attributes('disabled') !== undefined)).toBe(true)
    await click(wrapper, 'Refresh')
    expect(host.callsOf('bedrock_scan')).toHaveLength(1)
    launch.resolve(null)
    await flushPromises()
    await click(wrapper, 'Refresh')
    expect(host.callsOf('bedrock_scan')).toHaveLength(2)
  })

  it('confirms a handed-over file only, and a failure replaces the note while the list stays', async () => {
    const answers = [true, false]
    const { wrapper } = await mountBedrock({
      bedrock_import: () => answers.shift(),
      bedrock_open_folder: () => {
        throw { code: 'bedrock_folder_missing', message: 'Refresh the list of Bedrock folders.', detail: null }
      },
    })
    const note = 'File handed to Windows. Check the import result in Minecraft, then refresh this list.'
    await click(wrapper, 'Open world or pack file')
    expect(wrapper.get('[role="status"]').text()).toBe(note)
    await click(wrapper, 'Open world or pack file')
    expect(wrapper.text()).not.toContain(note)

    await click(wrapper, 'Open world or pack file') // No answers left: undefined, not a confirmation.
    await wrapper.get('button[aria-label="Open folder for Hills"]').trigger('click')
    await flushPromises()
    expect(wrapper.get('[role="alert"]').text()).toBe('Refresh the list of Bedrock folders.')
    expect(wrapper.find('[role="status"]').exists()).toBe(false)
    expect(wrapper.text()).toContain('Hills')
  })

  it('shows the detecting note until the first scan answers', async () => {
    const first = deferred<BedrockScan>()
    vi.resetModules()
    const host = createFakeHost({ bedrock_scan: () => first.promise })
    const { setHostBridge } = await import('../api/bridge')
    setHostBridge(host)
    const { default: BedrockView } = await import('./BedrockView.vue')
    const wrapper = mount(BedrockView, { attachTo: document.body })
    await flushPromises()
    expect(wrapper.get('[role="status"]').text()).toBe('Detecting Minecraft for Windows…')
    first.reject({ code: 'bedrock_scan_failed', message: 'task cancelled', detail: null })
    await flushPromises()
    expect(wrapper.get('[role="alert"]').text()).toBe('task cancelled')
    expect(wrapper.find('[role="status"]').exists()).toBe(false)
  })
})
