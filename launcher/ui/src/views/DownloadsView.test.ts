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
  return { host, store, wrapper: mount(DownloadsView) }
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
    const { wrapper } = await mountDownloads([
      task({ label: '', id: 'abc-123', status: 'failed' }),
      task({ id: 'server:s1', kind: 'server' }),
    ])
    await flushPromises()
    const row = wrapper.find('[data-testid="task-history"] .list-row')
    expect(row.text()).toContain('abc-123')
    expect(row.text()).toContain('1.5 kB')
    expect(row.text()).not.toContain(' / ')
    expect(row.text()).toContain('2026-01-02 03:04:05')
    expect(wrapper.find('[data-testid="active-tasks"] .progress-fill').attributes('style')).toContain('width: 0%')
  })

  // The install's own task rows are written only as each stage starts and ends: shown beside the live card they
  // would repeat the same work with a second, stale figure.
  it('shows a running install once, with one progress figure, and only finished tasks in the history', async () => {
    const { store, wrapper } = await mountDownloads([
      task({ id: '1.21.4:libraries', label: '1.21.4 libraries', bytesTotal: 1000, bytesDone: 0 }),
      task({ id: '1.21.4:client', label: '1.21.4 client', status: 'done', bytesTotal: 10, bytesDone: 10 }),
      task({ id: 'server:s1', kind: 'server', label: 'Paper 1.21.4' }),
    ])
    store.state.install = {
      versionId: '1.21.4',
      stage: 'libraries',
      label: 'lwjgl.jar',
      bytesDone: 0,
      bytesTotal: 0,
      filesDone: 3,
      filesTotal: 4,
    }
    await flushPromises()
    expect(wrapper.findAll('.list-row').filter((row) => row.text().includes('1.21.4 libraries'))).toHaveLength(0)
    const card = wrapper.find('[data-testid="running-install"]')
    expect(card.find('.progress-fill').attributes('style')).toContain('width: 75%')
    expect(card.text()).toContain('75%')
    expect(wrapper.findAll('[data-testid="active-tasks"] .list-row').map((row) => row.text())).toEqual([
      expect.stringContaining('Paper 1.21.4'),
    ])
    expect(wrapper.text()).toContain('Active (2)')
    expect(wrapper.findAll('[data-testid="task-history"] .list-row').map((row) => row.text())).toEqual([
      expect.stringContaining('1.21.4 client'),
    ])
  })
})
