import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { AiStatus, Settings } from '../api/records'
import { createFakeHost, type Handler } from '../testing/fakeHost'
import { sampleSettings, sampleSystem } from '../testing/records'

// A fresh store per test, bound to a fake host, with the view mounted over it as the shell would show it.
async function mountSettings(handlers: Record<string, Handler> = {}) {
  vi.resetModules()
  const host = createFakeHost({
    ai_status: () => ({ available: false, endpoint: 'http://127.0.0.1:11434', models: [], error: 'connection refused', hint: null }),
    update_history: () => [],
    minecraft_versions: () => [],
    ...handlers,
  })
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.settings = sampleSettings()
  store.state.system = sampleSystem()
  const { syncTheme } = await import('../theme')
  syncTheme()
  const { default: SettingsView } = await import('./SettingsView.vue')
  const wrapper = mount(SettingsView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper }
}

function saveButton(wrapper: Awaited<ReturnType<typeof mountSettings>>['wrapper']) {
  const button = wrapper.findAll('button').find((candidate) => candidate.text() === 'Save settings')
  if (!button) throw new Error('no save button')
  return button
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('SettingsView', () => {
  it('saves the whole edited record and applies the theme only once saved', async () => {
    const { host, store, wrapper } = await mountSettings({
      settings_save: (args) => ({ settings: args.settings, warnings: [] }),
    })
    await wrapper.find('select[name="theme"]').setValue('light')
    await wrapper.find('input[name="offlineUsername"]').setValue('Alex_2')
    expect(document.documentElement.dataset.theme).toBe('dark')

    await saveButton(wrapper).trigger('click')
    await flushPromises()

    const sent = host.callsOf('settings_save')[0]?.settings as Settings
    expect(sent).toEqual(sampleSettings({ theme: 'light', offlineUsername: 'Alex_2' }))
    expect(store.state.settings?.theme).toBe('light')
    expect(document.documentElement.dataset.theme).toBe('light')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([['success', 'Settings saved']])
    expect(host.callsOf('minecraft_versions')).toHaveLength(1)
  })

  it('shows the values the launcher stored once saved, not what was typed', async () => {
    const { wrapper } = await mountSettings({
      settings_save: (args) => ({
        settings: { ...(args.settings as Settings), offlineUsername: 'Alex_s_alt', downloadConcurrency: 16 },
        warnings: [{ field: 'offlineUsername', message: 'replaced characters that are not allowed' }],
      }),
    })
    await wrapper.find('input[name="offlineUsername"]').setValue("Alex's alt")
    await wrapper.find('input[name="downloadConcurrency"]').setValue('99')
    await saveButton(wrapper).trigger('click')
    await flushPromises()
    expect((wrapper.find('input[name="offlineUsername"]').element as HTMLInputElement).value).toBe('Alex_s_alt')
    expect((wrapper.find('input[name="downloadConcurrency"]').element as HTMLInputElement).value).toBe('16')
  })

  it('shows the refusal of an emptied number field as an error toast and keeps the form', async () => {
    const refusal = 'invalid args `settings` for command `settings_save`: invalid type: string "", expected u32'
    const { host, store, wrapper } = await mountSettings({
      settings_save: () => Promise.reject(refusal),
    })
    await wrapper.find('input[name="defaultMemoryMb"]').setValue('')
    await saveButton(wrapper).trigger('click')
    await flushPromises()

    expect((host.callsOf('settings_save')[0]?.settings as Record<string, unknown>).defaultMemoryMb).toBe('')
    expect(store.state.toasts.map((toast) => [toast.level, toast.message, toast.detail])).toEqual([['error', refusal, undefined]])
    expect(store.state.settings).toEqual(sampleSettings())
    expect((wrapper.find('input[name="defaultMemoryMb"]').element as HTMLInputElement).value).toBe('')
    expect(saveButton(wrapper).attributes('disabled')).toBeUndefined()
  })

  it('offers the install, not the download, when the available version is already downloaded', async () => {
    const { store, wrapper } = await mountSettings()
    store.state.updateChecks.stable = { status: 'available', version: '1.2.0' }
    store.state.updateTransfer = { channel: 'stable', version: '1.2.0', status: 'ready', progress: { received: 10, total: 10 } }
    await flushPromises()
    const labels = wrapper.findAll('button').map((button) => button.text())
    expect(labels).toContain('Install 1.2.0')
    expect(labels).not.toContain('Download 1.2.0')
  })

  it('shows the check result of the channel chosen in the form before it is saved', async () => {
    const { store, wrapper } = await mountSettings()
    store.state.updateChecks.experimental = { status: 'up_to_date' }
    await flushPromises()
    expect(wrapper.find('[data-testid="update-check"]').exists()).toBe(false)
    await wrapper.find('select[name="updateChannel"]').setValue('experimental')
    expect(wrapper.find('[data-testid="update-check"]').text()).toBe('No newer version found on the experimental channel.')
  })

  it('labels known update outcomes and shows unknown ones raw', async () => {
    const { wrapper } = await mountSettings({
      update_history: () => [
        { id: 2, at: '2026-05-01T10:00:00Z', fromVersion: '1.0.0', toVersion: '1.1.0', channel: 'stable', outcome: 'installer_failed' },
        { id: 1, at: '2026-04-01T10:00:00Z', fromVersion: null, toVersion: '1.0.0', channel: 'stable', outcome: 'rolled_sideways' },
      ],
    })
    const lines = wrapper.findAll('.history-list li').map((item) => item.text())
    expect(lines[0]).toMatch(/1\.0\.0 → 1\.1\.0 \(stable\) · Installer failed to start$/)
    expect(lines[1]).toMatch(/· rolled_sideways$/)
  })
  it('shows the local model status and puts a listed model into the form', async () => {
    let status: AiStatus = { available: false, endpoint: 'http://127.0.0.1:11434', models: [], error: 'network error: could not reach Ollama', hint: null }
    const { host, wrapper } = await mountSettings({
      ai_status: () => status,
      settings_save: (args) => ({ settings: args.settings, warnings: [] }),
    })
    expect(wrapper.find('.ai-status').text()).toContain('Ollama not reachable · http://127.0.0.1:11434')
    expect(wrapper.text()).toContain('network error: could not reach Ollama')

    status = {
      available: true,
      endpoint: 'http://127.0.0.1:11434',
      models: [{ name: 'qwen2.5:7b-instruct', size: 4, parameterSize: '7B', family: 'qwen2' }],
      error: null,
      hint: null,
    }
    const refresh = wrapper.findAll('button').find((button) => button.text() === 'Refresh model list')!
    await refresh.trigger('click')
    await flushPromises()
    expect(wrapper.find('.ai-status').text()).toContain('Ollama answered')
    const use = wrapper.findAll('.models button').find((button) => button.text() === 'Use')!
    await use.trigger('click')
    expect((wrapper.find('input[name="aiModel"]').element as HTMLInputElement).value).toBe('qwen2.5:7b-instruct')
    await saveButton(wrapper).trigger('click')
    await flushPromises()
    expect((host.callsOf('settings_save')[0]?.settings as Settings).aiModel).toBe('qwen2.5:7b-instruct')
    expect(host.callsOf('ai_status')).toHaveLength(2)
  })
})
