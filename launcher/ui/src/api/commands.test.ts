import { afterEach, describe, expect, it } from 'vitest'
import commandTable from '../../../commands/command_names.json'
import { createFakeHost } from '../testing/fakeHost'
import { setHostBridge } from './bridge'
import { api } from './commands'
import { IpcFailure } from './failure'

afterEach(() => setHostBridge(null))

function recordingHost() {
  const host = createFakeHost()
  host.invoke = async (name, args) => {
    host.calls.push({ name, args })
    return null
  }
  setHostBridge(host)
  return host
}

describe('api', () => {
  it('calls exactly the launcher command table, less the one command the page never calls', async () => {
    const host = recordingHost()
    for (const method of Object.values(api) as ((...args: unknown[]) => Promise<unknown>)[]) {
      await method('x', 'y', () => undefined)
    }
    const called = host.calls.map((call) => call.name).sort()
    const table = commandTable.commands.map((command) => command.name).filter((name) => name !== 'instance_config')
    expect(called).toEqual([...table].sort())
  })

  it.each([
    ['installJava', 'java_install', { major: 21 }],
    ['activityRecent', 'activity_recent', { limit: 40 }],
    ['downloadTasks', 'download_tasks', { limit: 60 }],
    ['aiConversations', 'ai_conversations', { query: null, limit: 60 }],
    ['aiActionsRecent', 'ai_actions_recent', { limit: 20 }],
    ['systemInfo', 'system_info', { refresh: false }],
  ] as const)('%s without arguments sends its defaults', async (method, command, args) => {
    const host = recordingHost()
    await (api[method] as (...values: unknown[]) => Promise<unknown>)(...(method === 'aiConversations' ? [null] : []))
    expect(host.calls).toEqual([{ name: command, args }])
  })

  it('sends the default counts of the list commands', async () => {
    const host = recordingHost()
    await api.minecraftVersions(true)
    await api.instanceLogTail('a-1')
    await api.serverLogTail('s-1')
    expect(host.calls.map((call) => call.args)).toEqual([
      { includeSnapshots: true, limit: 120 },
      { id: 'a-1', lines: 200 },
      { id: 's-1', lines: 200 },
    ])
  })

  it('hands the update download progress to the caller in order', async () => {
    const host = createFakeHost({
      update_download: (_args, options) => {
        options?.onProgress?.({ received: 1, total: null })
        options?.onProgress?.({ received: 2, total: null })
        return true
      },
    })
    setHostBridge(host)
    const seen: unknown[] = []
    await expect(api.downloadUpdate('stable', '2.0.0', (progress) => seen.push(progress))).resolves.toBe(true)
    expect(seen).toEqual([
      { received: 1, total: null },
      { received: 2, total: null },
    ])
    expect(host.callsOf('update_download')).toEqual([{ channel: 'stable', version: '2.0.0' }])
  })
})

describe('failed calls', () => {
  async function rejectWith(rejection: unknown): Promise<IpcFailure> {
    setHostBridge(createFakeHost({ settings_get: () => Promise.reject(rejection) }))
    try {
      await api.settingsGet()
    } catch (failure) {
      if (failure instanceof IpcFailure) return failure
    }
    throw new Error('expected an IpcFailure')
  }

  it.each([
    {
      rejection: { code: 'java_missing', message: 'the Java runtime is gone', detail: '/jdk/bin/java' },
      expected: { code: 'java_missing', message: 'the Java runtime is gone', detail: '/jdk/bin/java' },
    },
    { rejection: { code: 'database', message: 'database error', detail: null }, expected: { code: 'database', message: 'database error' } },
    { rejection: { message: 'no code' }, expected: { code: 'unknown', message: 'no code' } },
    {
      rejection: 'command settings_get missing required key settings',
      expected: { code: 'unknown', message: 'command settings_get missing required key settings' },
    },
    { rejection: 42, expected: { code: 'unknown', message: '42' } },
  ])('$rejection becomes $expected', async ({ rejection, expected }) => {
    const failure = await rejectWith(rejection)
    expect(failure.name).toBe('IpcFailure')
    expect({ code: failure.code, message: failure.message, ...(failure.detail === undefined ? {} : { detail: failure.detail }) }).toEqual(
      expected,
    )
  })

  it('reports a missing host as a failure instead of throwing synchronously', async () => {
    await expect(api.settingsGet()).rejects.toMatchObject({ code: 'unknown', message: 'the launcher host bridge is not available' })
  })
})
