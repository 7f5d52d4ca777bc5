// The one place that talks to the host. The native shell injects `window.__ORVANE__` before the page runs;
// tests install a fake with `setHostBridge`.

export interface InvokeOptions {
  // Messages of the call's progress channel, in the order the host sent them.
  onProgress?: (message: unknown) => void
}

export type WindowAction = 'minimize' | 'maximize' | 'close' | 'drag'

export interface HostBridge {
  invoke(name: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): (() => void) | Promise<() => void>
  window?(action: WindowAction): Promise<void> | void
}

declare global {
  interface Window {
    __ORVANE__?: HostBridge
  }
}

let override: HostBridge | null = null

export function setHostBridge(bridge: HostBridge | null): void {
  override = bridge
}

function host(): HostBridge {
  const bridge = override ?? window.__ORVANE__
  if (!bridge) throw new Error('the launcher host bridge is not available')
  return bridge
}

export function invokeHost(name: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown> {
  try {
    return host().invoke(name, args, options)
  } catch (error) {
    return Promise.reject(error)
  }
}

export async function listenHost(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  return await host().listen(event, handler)
}

export async function windowAction(action: WindowAction): Promise<void> {
  const bridge = host()
  if (!bridge.window) throw new Error('window control is not available')
  await bridge.window(action)
}
