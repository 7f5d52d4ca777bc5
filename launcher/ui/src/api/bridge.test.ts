import { describe, expect, it, vi } from 'vitest'
import { adaptInjectedHost, reportFirstPaint, setHostBridge, type InjectedHost } from './bridge'

function injectedHost() {
  const callbacks = new Map<string, (message: { event: string; payload: unknown }) => void>()
  const host: InjectedHost = {
    invoke: vi.fn(async () => 'answer'),
    listen: vi.fn((event, callback) => {
      callbacks.set(event, callback)
      return () => callbacks.delete(event)
    }),
    shell: vi.fn(async () => null),
  }
  return { host, callbacks }
}

describe('adaptInjectedHost', () => {
  it('hands listeners the bare payload the host wraps', () => {
    const { host, callbacks } = injectedHost()
    const seen: unknown[] = []
    const stop = adaptInjectedHost(host).listen('system:details', (payload) => seen.push(payload))
    callbacks.get('system:details')?.({ event: 'system:details', payload: { java: [] } })
    expect(seen).toEqual([{ java: [] }])
    ;(stop as () => void)()
    expect(callbacks.has('system:details')).toBe(false)
  })

  it('drives the window through the operations the shell allows', async () => {
    const { host } = injectedHost()
    const bridge = adaptInjectedHost(host)
    for (const action of ['minimize', 'maximize', 'close', 'drag'] as const) await bridge.window?.(action)
    expect(vi.mocked(host.shell).mock.calls.map(([operation]) => operation)).toEqual([
      'window:minimize',
      'window:toggle_maximize',
      'window:close',
      'window:start_dragging',
    ])
  })
})

describe('reportFirstPaint', () => {
  it('tells the shell only once the frame showing the view has been drawn', async () => {
    const { host } = injectedHost()
    setHostBridge(adaptInjectedHost(host))
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
    try {
      reportFirstPaint()
      frames.shift()?.(0)
      expect(host.shell).not.toHaveBeenCalled()
      frames.shift()?.(16)
      expect(vi.mocked(host.shell).mock.calls).toEqual([['page:painted']])
    } finally {
      vi.unstubAllGlobals()
      setHostBridge(null)
    }
  })
})
