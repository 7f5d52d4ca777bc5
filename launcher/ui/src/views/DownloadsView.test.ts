import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { DownloadTask } from '../api/records'
import { createFakeHost } from '../testing/fakeHost'

function task(overrides: Partial<DownloadTask>): DownloadTask {
  return {
    id: 'task-1',
    kind: 'version',
    label: 'Minecraft 1.21.4',
    url: 'https://example.invalid/client.jar',
    dest: '/data/client.jar',
    expectedSha1: null,
    bytesTotal: null,
    bytesDone: 1536,
    status: 'running',
    error: null,
    createdAt: '2026-01-02T03:04:05Z',
    updatedAt: '2026-01-02T03:04:05Z',
    ...overrides,
  }
}

async function mountDownloads(tasks: DownloadTask[]) {
  vi.resetModules()
  const host = createFakeHost({ download_tasks: () => tasks })
  const { setHostBridge } = await import('../api/bridge')
  setHostBridge(host)
  const store = await import('../store')
  store.state.tasks = tasks
  const { default: DownloadsView } = await import('./DownloadsView.vue')
  return { host, wrapper: mount(DownloadsView) }
}

beforeEach(() => {
  vi.useFakeTimers()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('DownloadsView', () => {
  it.each([
    { kind: 'server', reloads: 3 },
    { kind: 'java', reloads: 0 },
  ])('polls every second only while a $kind transfer is active', async ({ kind, reloads }) => {
    const { host, wrapper } = await mountDownloads([task({ kind })])
    await vi.advanceTimersByTimeAsync(3000)
    expect(host.callsOf('download_tasks')).toHaveLength(reloads)
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(3000)
    expect(host.callsOf('download_tasks')).toHaveLength(reloads)
  })

  it('shows a task by its id when unlabelled, and its size alone when the total is unknown', async () => {
    const { wrapper } = await mountDownloads([task({ label: '', id: 'abc-123' })])
    await flushPromises()
    const row = wrapper.find('[data-testid="task-history"] .list-row')
    expect(row.text()).toContain('abc-123')
    expect(row.text()).toContain('1.5 kB')
    expect(row.text()).not.toContain(' / ')
    expect(row.text()).toContain('2026-01-02 03:04:05')
    expect(wrapper.find('[data-testid="active-tasks"] .progress-fill').attributes('style')).toContain('width: 0%')
  })
})
