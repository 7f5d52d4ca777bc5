import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { OpenFileRequest } from '../api/bridge'
import type { Analysis } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'

const crashAnalysis: Analysis = {
  kind: 'crashreport',
  findings: [
    {
      code: 'OUT_OF_MEMORY',
      title: 'The game ran out of memory',
      detail: 'Java could not allocate enough heap.',
      severity: 'critical',
      suggestion: 'Raise the memory allocation.',
      evidence: [
        { lineNumber: 12, text: 'java.lang.OutOfMemoryError: Java heap space' },
        { lineNumber: 13, text: '\tat java.util.Arrays.copyOf(Arrays.java:3512)' },
      ],
    },
    {
      code: 'NETWORK',
      title: 'A network request failed',
      detail: 'Something could not reach a server.',
      severity: 'warning',
      suggestion: null,
      evidence: [{ lineNumber: 3, text: 'Connection reset' }],
    },
  ],
  summary: 'The game ran out of memory Blamed mods: alpha, beta.',
  lineCount: 40,
  modList: ['alpha.jar', 'beta.jar', 'gamma.jar'],
  suspectedMods: ['alpha', 'beta'],
  mcVersion: '1.20.1',
  javaVersion: null,
}

const cleanLog: Analysis = {
  kind: 'gamelog',
  findings: [],
  summary: 'No known failure pattern matched this log.',
  lineCount: 2,
  modList: [],
  suspectedMods: [],
  mcVersion: null,
  javaVersion: null,
}

// A fresh store on a fake host whose open dialog answers from `chosen` (null when nothing is queued), with the
// view mounted over it.
async function mountAssistant(handlers: Record<string, Handler>, chosen: (string | null)[] = []) {
  vi.resetModules()
  const host = createFakeHost(handlers)
  const dialogs: OpenFileRequest[] = []
  host.openFile = async (request) => {
    dialogs.push(request)
    return chosen.shift() ?? null
  }
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  const { default: AssistantView } = await import('./AssistantView.vue')
  const wrapper = mount(AssistantView, { attachTo: document.body })
  await flushPromises()
  return { host, store, wrapper, dialogs, AssistantView }
}

type Mounted = Awaited<ReturnType<typeof mountAssistant>>

function button(wrapper: Mounted['wrapper'], name: string) {
  return wrapper.find(`button[name="${name}"]`)
}

afterEach(() => {
  document.body.innerHTML = ''
})

describe('AssistantView diagnostics', () => {
  it('warns on blank text, sends pasted text as it is and shows the result with its evidence', async () => {
    const answer = deferred<Analysis>()
    const { host, store, wrapper } = await mountAssistant({ diagnostics_analyze: () => answer.promise })
    // The model half of the page is not built: opening the section must not ask for a model status.
    store.setSection('assistant')
    await flushPromises()
    expect(host.calls).toEqual([])

    await wrapper.find('textarea[name="pasted"]').setValue('  \n\t ')
    await button(wrapper, 'analyse').trigger('click')
    expect(host.callsOf('diagnostics_analyze')).toHaveLength(0)
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([
      ['warning', 'Paste a crash report or log first'],
    ])

    const report = '\n---- Minecraft Crash Report ----\njava.lang.OutOfMemoryError\n'
    await wrapper.find('textarea[name="pasted"]').setValue(report)
    await button(wrapper, 'analyse').trigger('click')
    expect(host.callsOf('diagnostics_analyze')).toEqual([{ text: report }])
    expect(button(wrapper, 'analyse').text()).toBe('Analysing…')
    expect(button(wrapper, 'analyse').attributes('disabled')).toBeDefined()

    answer.resolve(crashAnalysis)
    await flushPromises()
    expect(button(wrapper, 'analyse').text()).toBe('Analyse')
    const result = wrapper.find('.diagnostics-result')
    expect(result.find('.card-title').text()).toBe('The game ran out of memory Blamed mods: alpha, beta.')
    expect(result.find('.badge').text()).toBe('Crash report')
    expect(result.find('.diagnostics-facts').text()).toBe('40 lines · Minecraft 1.20.1 · 3 mods listed')
    expect(result.find('.diagnostics-blamed strong').text()).toBe('alpha, beta')
    expect(wrapper.find('.diagnostics-no-match').exists()).toBe(false)

    const findings = wrapper.findAll('.diagnostics-finding')
    expect(findings.map((finding) => finding.attributes('data-code'))).toEqual(['OUT_OF_MEMORY', 'NETWORK'])
    const [memory, network] = findings
    expect(memory!.find('.badge').text()).toBe('Critical')
    expect(memory!.find('.badge').classes()).toContain('badge-danger')
    expect(memory!.find('.finding-fix').text()).toBe('Suggested fix: Raise the memory allocation.')
    expect(memory!.find('summary').text().replace(/\s+/g, ' ')).toBe('Evidence 2 lines · OUT_OF_MEMORY')
    expect(memory!.find('pre').text()).toBe(
      '12: java.lang.OutOfMemoryError: Java heap space\n13: \tat java.util.Arrays.copyOf(Arrays.java:3512)',
    )
    expect(network!.find('.badge').classes()).toContain('badge-warning')
    expect(network!.find('.finding-fix').exists()).toBe(false)
  })

  it('analyses the file chosen in the open dialog and nothing when the dialog is cancelled', async () => {
    const { host, wrapper, dialogs } = await mountAssistant({ diagnostics_analyze: () => cleanLog }, [null, '/logs/latest.log'])

    await button(wrapper, 'chooseFile').trigger('click')
    await flushPromises()
    expect(host.callsOf('diagnostics_analyze')).toHaveLength(0)

    await button(wrapper, 'chooseFile').trigger('click')
    await flushPromises()
    expect(dialogs[1]).toEqual({
      title: 'Choose a crash report or log',
      filters: [{ name: 'Logs and crash reports', extensions: ['txt', 'log', 'gz', 'json'] }],
    })
    expect(host.callsOf('diagnostics_analyze')).toEqual([{ path: '/logs/latest.log' }])
    expect(wrapper.find('.diagnostics-result .badge').text()).toBe('Game log')
    expect(wrapper.find('.diagnostics-facts').text()).toBe('2 lines')
    expect(wrapper.find('.diagnostics-no-match').text()).toBe('No known failure pattern matched.')
    expect(wrapper.findAll('.diagnostics-finding')).toHaveLength(0)
    // The assistant tab is not part of this page yet, so nothing offers to switch to it.
    expect(wrapper.text()).not.toContain('Ask the assistant')
  })

  it('shows a failed analysis as an error toast and keeps the last result across visits', async () => {
    const answers: (() => Analysis)[] = [
      () => cleanLog,
      () => {
        throw { code: 'io', message: 'i/o error at /logs/crash.gz: the file is gzip-compressed', detail: null }
      },
    ]
    const { store, wrapper, AssistantView } = await mountAssistant({ diagnostics_analyze: () => answers.shift()!() }, [
      '/logs/latest.log',
      '/logs/crash.gz',
    ])
    await button(wrapper, 'chooseFile').trigger('click')
    await flushPromises()
    expect(store.state.analysis).toEqual(cleanLog)

    wrapper.unmount()
    const again = mount(AssistantView, { attachTo: document.body })
    expect(again.find('.diagnostics-result .card-title').text()).toBe('No known failure pattern matched this log.')

    await button(again, 'chooseFile').trigger('click')
    await flushPromises()
    expect(store.state.toasts.map((toast) => [toast.level, toast.message])).toEqual([
      ['error', 'i/o error at /logs/crash.gz: the file is gzip-compressed'],
    ])
    expect(store.state.analysis).toEqual(cleanLog)
    expect(button(again, 'chooseFile').attributes('disabled')).toBeUndefined()
  })
})
