import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import type { MessageBoxRequest, OpenFileRequest } from '../api/bridge'
import type { Analysis, Server } from '../api/records'
import { createFakeHost, deferred, type Handler } from '../testing/fakeHost'
import { sampleInstance } from '../testing/records'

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
async function mountAssistant(handlers: Record<string, Handler>, chosen: (string | null)[] = [], tab = 'tabDiagnostics') {
  vi.resetModules()
  const host = createFakeHost({
    ai_conversations: () => [],
    ai_actions_recent: () => [],
    servers_list: () => {
      throw { code: 'unsupported', message: 'not here', detail: null }
    },
    ...handlers,
  })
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
  await wrapper.find(`button[name="${tab}"]`).trigger('click')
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
    const { host, store, wrapper } = await mountAssistant({
      diagnostics_analyze: () => answer.promise,
      ai_status: () => ({ available: false, endpoint: 'x', models: [], error: null, hint: null }),
    })
    // Opening the section asks for the model status once; the page's lists load and nothing else is sent.
    store.setSection('assistant')
    store.setSection('assistant')
    await flushPromises()
    expect(host.calls.map((call) => call.name).sort()).toEqual(['ai_actions_recent', 'ai_conversations', 'ai_status', 'servers_list'])
    expect(store.state.toasts).toEqual([])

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
    expect(wrapper.find('.diagnostics-no-match').text()).toBe(
      'No known failure pattern matched. That does not mean the log is clean: the assistant can read it with you.',
    )
    expect(wrapper.findAll('.diagnostics-finding')).toHaveLength(0)
    await button(wrapper, 'askAssistant').trigger('click')
    expect(wrapper.find('textarea[name="question"]').exists()).toBe(true)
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
    await again.find('button[name="tabDiagnostics"]').trigger('click')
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

const memoryProposal = {
  tool: 'set_instance_memory',
  description: "Change an instance's allocated heap size.",
  argument: '{"instanceId":"pack","memoryMb":4096}',
  summary: 'Set the heap of instance pack to 4096 MB',
  mutating: true,
  valid: true,
  error: null,
}

// A stored conversation of one question, "Why?", and its `answer`.
function askedWhy(id: string, answer: string) {
  return {
    conversation: { id, title: 'Why?', model: 'm', createdAt: 't', updatedAt: 't', messageCount: 2 },
    messages: [
      { id: 1, role: 'user', content: 'Why?', createdAt: '2026-01-01T10:00:00Z' },
      { id: 2, role: 'assistant', content: answer, createdAt: '2026-01-01T10:00:05Z' },
    ],
  }
}

describe('AssistantView assistant', () => {
  it('streams the answer of its own conversation only and lists the changes it proposes', async () => {
    const reply = deferred<unknown>()
    const chats: Record<string, unknown>[] = []
    const { host, store, wrapper } = await mountAssistant(
      {
        ai_chat: (args) => {
          chats.push(args)
          if (chats.length === 1) throw { code: 'http', message: 'network error: Ollama is gone', detail: null }
          return reply.promise
        },
        ai_conversation: (args) => askedWhy(args.id as string, 'Because.'),
      },
      [],
      'tabAssistant',
    )
    expect(button(wrapper, 'ask').attributes('disabled')).toBeDefined()
    await wrapper.find('textarea[name="question"]').setValue('  Why?  ')
    await button(wrapper, 'ask').trigger('click')
    await flushPromises()
    expect(store.state.toasts.map((toast) => toast.message)).toEqual(['network error: Ollama is gone'])

    await button(wrapper, 'ask').trigger('click')
    await flushPromises()
    expect(chats).toHaveLength(2)
    const id = chats[1]!.conversationId as string
    // A failed first question leaves no conversation behind: the next one gets a new id.
    expect(id).not.toBe(chats[0]!.conversationId)
    expect(chats[1]).toEqual({ conversationId: id, question: 'Why?', instanceId: null, serverId: null, includeLog: true })
    expect(wrapper.find('.streaming-text').text()).toBe('Thinking…')

    host.emit('ai:token', { conversationId: 'another', token: 'nope' })
    host.emit('ai:token', { conversationId: id, token: 'Beca' })
    host.emit('ai:token', { conversationId: id, token: 'use.' })
    host.emit('ai:tool', { conversationId: id, tool: 'read_latest_log', summary: 'Read the latest log' })
    await flushPromises()
    expect(wrapper.find('.streaming-text').text()).toBe('Because.')
    expect(wrapper.find('.tools-read').text()).toBe('Read during this answer: Read the latest log')

    reply.resolve({
      conversationId: id,
      model: 'm',
      content: 'Because.',
      proposals: [
        memoryProposal,
        { ...memoryProposal, tool: 'read_latest_log', summary: 'Read the latest log of instance pack', mutating: false, valid: false },
        { ...memoryProposal, tool: 'enable_mod', description: 'Unknown action', summary: 'refused', valid: false, error: 'invalid input: enable_mod is not a tool this launcher provides' },
      ],
      tools: ['Read the latest log'],
      cancelled: false,
    })
    await flushPromises()
    expect(wrapper.find('.streaming-text').exists()).toBe(false)
    expect(wrapper.findAll('.message').map((message) => message.find('.message-text').text())).toEqual(['Why?', 'Because.'])
    expect(wrapper.find('.message .small').text()).toBe('You · 2026-01-01 10:00:00')
    const shown = wrapper.findAll('.proposal')
    expect(shown.map((proposal) => proposal.find('.grow div').text())).toEqual(['Set the heap of instance pack to 4096 MB', 'refused'])
    expect(shown[0]!.find('button[name="apply"]').exists()).toBe(true)
    expect(shown[1]!.find('button[name="apply"]').exists()).toBe(false)
    expect(shown[1]!.text()).toContain('Refused invalid input: enable_mod is not a tool this launcher provides')
    expect((wrapper.find('textarea[name="question"]').element as HTMLTextAreaElement).value).toBe('')
  })

  // The context selects kept an instance or server whose delete had started, and the question went with its id.
  it('lets go of an instance or server context as its delete starts, and offers neither while it runs', async () => {
    const survival: Server = {
      id: 's',
      name: 'Survival',
      software: 'paper',
      mcVersion: '1.21.4',
      build: null,
      port: 25565,
      memoryMb: 2048,
      installed: true,
      eulaAccepted: true,
      state: 'stopped',
      running: false,
      runsElsewhere: false,
    }
    const { host, store, wrapper } = await mountAssistant(
      {
        servers_list: () => [survival],
        ai_chat: (args) => ({ conversationId: args.conversationId, model: 'm', content: 'Fine.', proposals: [], tools: [], cancelled: false }),
        ai_conversation: (args) => askedWhy(args.id as string, 'Fine.'),
      },
      [],
      'tabAssistant',
    )
    store.state.instances = [sampleInstance('a', 'Alpha'), sampleInstance('b', 'Beta')]
    await flushPromises()
    const instanceSelect = wrapper.find('select[name="instanceContext"]')
    const serverSelect = wrapper.find('select[name="serverContext"]')
    await instanceSelect.setValue('a')
    await serverSelect.setValue('s')

    store.state.busy['delete-a'] = true
    store.beginServerRemoval('s')
    await flushPromises()
    expect([(instanceSelect.element as HTMLSelectElement).value, (serverSelect.element as HTMLSelectElement).value]).toEqual(['', ''])
    expect(instanceSelect.find('option[value="a"]').attributes('disabled')).toBeDefined()
    expect(instanceSelect.find('option[value="b"]').attributes('disabled')).toBeUndefined()
    expect(serverSelect.find('option[value="s"]').attributes('disabled')).toBeDefined()
    await wrapper.find('textarea[name="question"]').setValue('Why?')
    await button(wrapper, 'ask').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_chat')[0]).toMatchObject({ instanceId: null, serverId: null })
  })

  it('shows the stored answer in the same moment the asking ends, never beside the streamed one', async () => {
    const list = deferred<unknown>()
    let listings = 0
    const { wrapper } = await mountAssistant(
      {
        // The first listing is the tab's own; the one after the answer is held.
        ai_conversations: () => (++listings === 1 ? [] : list.promise),
        ai_chat: (args) => ({ conversationId: args.conversationId, model: 'm', content: 'Stopped.', proposals: [], tools: [], cancelled: true }),
        ai_conversation: (args) => askedWhy(args.id as string, 'Stopped.'),
      },
      [],
      'tabAssistant',
    )
    await wrapper.find('textarea[name="question"]').setValue('Why?')
    await button(wrapper, 'ask').trigger('click')
    await flushPromises()
    // The conversation list is still on its way: the answer is still the streamed one, and the asking goes on.
    expect(wrapper.find('.message-assistant').exists()).toBe(false)
    expect(wrapper.find('.message-streaming').exists()).toBe(true)
    expect(button(wrapper, 'ask').text()).toBe('Answering…')

    list.resolve([])
    await flushPromises()
    expect(wrapper.find('.message-assistant .message-text').text()).toBe('Stopped.')
    expect(wrapper.find('.message-streaming').exists()).toBe(false)
    expect(button(wrapper, 'ask').text()).toBe('Ask')
  })

  it('stops a running answer, applies a confirmed change and undoes it', async () => {
    const reply = deferred<unknown>()
    let recent: unknown[] = []
    const { host, store, wrapper } = await mountAssistant(
      {
        ai_chat: () => reply.promise,
        ai_cancel: () => true,
        ai_conversation: (args) => ({
          conversation: { id: args.id, title: 'Heap', model: 'm', createdAt: 't', updatedAt: 't', messageCount: 0 },
          messages: [],
        }),
        ai_actions_recent: () => recent,
        ai_tool_apply: () => {
          recent = [{ id: 7, at: 't', tool: 'set_instance_memory', summary: memoryProposal.summary, outcome: 'applied', undoable: true }]
          return { actionId: 7, summary: 'Heap of Pack set to 4096 MB (was 2048 MB)', undoable: true }
        },
        ai_action_undo: () => {
          recent = [{ id: 7, at: 't', tool: 'set_instance_memory', summary: memoryProposal.summary, outcome: 'undone', undoable: false }]
          return 'Heap of Pack set to 2048 MB (was 4096 MB)'
        },
      },
      [],
      'tabAssistant',
    )
    await wrapper.find('textarea[name="question"]').setValue('Heap?')
    await button(wrapper, 'ask').trigger('click')
    await flushPromises()
    const id = host.callsOf('ai_chat')[0]!.conversationId
    await button(wrapper, 'stop').trigger('click')
    await button(wrapper, 'stop').trigger('click')
    expect(host.callsOf('ai_cancel')).toEqual([{ conversationId: id }])
    expect(wrapper.find('.message-streaming .badge').text()).toBe('Stopping…')

    reply.resolve({ conversationId: id, model: 'm', content: 'Raise it.', proposals: [memoryProposal], tools: [], cancelled: false })
    await flushPromises()
    await button(wrapper, 'apply').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_tool_apply')).toEqual([{ conversationId: id, tool: memoryProposal.tool, argument: memoryProposal.argument }])
    expect(wrapper.findAll('.proposal')).toHaveLength(0)
    expect(wrapper.find('.recent-action .badge').text()).toBe('applied')

    await button(wrapper, 'undo').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_action_undo')).toEqual([{ actionId: 7 }])
    expect(wrapper.find('.recent-action .badge').text()).toBe('undone')
    expect(button(wrapper, 'undo').exists()).toBe(false)
    expect(store.state.toasts.map((toast) => toast.message)).toEqual([
      'Heap of Pack set to 4096 MB (was 2048 MB)',
      'Heap of Pack set to 2048 MB (was 4096 MB)',
    ])
  })
})

describe('AssistantView conversations', () => {
  it('searches after typing stops, opens a conversation and deletes it only when confirmed', async () => {
    const listed = [{ id: 'c1', title: 'Crash on start', model: 'm', createdAt: 't', updatedAt: 't', messageCount: 2 }]
    const { host, wrapper } = await mountAssistant(
      {
        ai_conversations: () => listed,
        ai_conversation: (args) => ({
          conversation: listed[0],
          messages: [
            { id: 1, role: 'user', content: 'Why?', createdAt: '2026-01-01T10:00:00Z' },
            { id: 2, role: 'tool', content: 'Read the latest log\nline', createdAt: '2026-01-01T10:00:01Z' },
          ].map((message) => ({ ...message, content: `${message.content} (${String(args.id)})` })),
        }),
        ai_conversation_delete: () => null,
      },
      [],
      'tabAssistant',
    )
    vi.useFakeTimers()
    try {
      await wrapper.find('input[name="search"]').setValue('100%')
      await wrapper.find('input[name="search"]').setValue(' 100%_x ')
      expect(host.callsOf('ai_conversations')).toHaveLength(1)
      await vi.advanceTimersByTimeAsync(250)
      expect(host.callsOf('ai_conversations')).toEqual([{ query: null, limit: 60 }, { query: '100%_x', limit: 60 }])
    } finally {
      vi.useRealTimers()
    }

    await wrapper.find('.conversation-row').trigger('click')
    await flushPromises()
    expect(wrapper.findAll('.message').map((message) => message.find('.small').text())).toEqual([
      'You · 2026-01-01 10:00:00',
      'Tool result · 2026-01-01 10:00:01',
    ])
    expect(wrapper.find('.message-tool summary').text()).toBe('Tool result used for this answer')

    // The shell's Yes/No box, as every other confirmation: the page's alert box had English buttons.
    const boxes: MessageBoxRequest[] = []
    const answers = [1, 0]
    host.messageBox = async (box) => {
      boxes.push(box)
      return answers.shift() ?? null
    }
    await button(wrapper, 'deleteConversation').trigger('click')
    await flushPromises()
    expect(host.callsOf('ai_conversation_delete')).toEqual([])
    expect(wrapper.findAll('.message')).toHaveLength(2)
    await button(wrapper, 'deleteConversation').trigger('click')
    await flushPromises()
    expect(boxes.at(-1)).toEqual({
      title: 'Delete conversation',
      message: 'Delete this conversation and its messages?',
      level: 'warning',
      buttons: ['Yes', 'No'],
      direction: 'ltr',
    })
    expect(host.callsOf('ai_conversation_delete')).toEqual([{ id: 'c1' }])
    expect(wrapper.findAll('.message')).toHaveLength(0)
  })
})
