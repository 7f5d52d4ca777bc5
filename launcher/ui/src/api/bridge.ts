// The one place that talks to the host. The native shell (and the web test harness) inject
// `window.__ORVANE__` before the page runs; tests install a fake with `setHostBridge`.

export interface InvokeOptions {
  // Messages of the call's progress channel, in the order the host sent them.
  onProgress?: (message: unknown) => void
}

export type WindowAction = 'minimize' | 'maximize' | 'close' | 'drag'

export interface HostBridge {
  invoke(name: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>
  listen(event: string, handler: (payload: unknown) => void): (() => void) | Promise<() => void>
  window?(action: WindowAction): Promise<void> | void
  // The shell's own dialogs: a message box answers the index of the pressed button, or null when dismissed.
  messageBox?(box: MessageBoxRequest): Promise<number | null>
  // The open dialog for one existing file: its path, or null when cancelled.
  openFile?(request: OpenFileRequest): Promise<string | null>
  // The open dialog for several existing files: their paths, or null when cancelled.
  openFiles?(request: OpenFileRequest): Promise<string[] | null>
  // The save dialog: the chosen path, or null when cancelled.
  saveFile?(request: SaveFileRequest): Promise<string | null>
  // Opens an address in the system browser, never inside the launcher.
  openUrl?(url: string): Promise<void>
  // Tells the host the first view has been drawn (its log marks how long the start took).
  painted?(): Promise<void>
}

export interface MessageBoxRequest {
  title: string
  message: string
  level: 'info' | 'warning' | 'error'
  buttons: string[]
  // The page's reading direction: in right-to-left text the box lays out its buttons from the right.
  direction: 'ltr' | 'rtl'
}

export interface FileFilter {
  name: string
  extensions: string[]
}

export interface OpenFileRequest {
  title: string
  filters: FileFilter[]
}

export interface SaveFileRequest {
  title: string
  // The file name offered first.
  defaultPath: string
  filters: FileFilter[]
}

// What the host injects: events arrive wrapped as `{ event, payload }`, and the window is driven through the
// host's own allow-listed operations.
export interface InjectedHost {
  invoke(name: string, args: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>
  listen(event: string, callback: (message: { event: string; payload: unknown }) => void): () => void
  shell(operation: string, args?: Record<string, unknown>): Promise<unknown>
}

declare global {
  interface Window {
    __ORVANE__?: InjectedHost
  }
}

const windowOperations: Record<WindowAction, string> = {
  minimize: 'window:minimize',
  maximize: 'window:toggle_maximize',
  close: 'window:close',
  drag: 'window:start_dragging',
}

export function adaptInjectedHost(injected: InjectedHost): HostBridge {
  return {
    invoke: (name, args, options) => injected.invoke(name, args, options),
    listen: (event, handler) => injected.listen(event, (message) => handler(message.payload)),
    window: async (action) => {
      await injected.shell(windowOperations[action])
    },
    messageBox: async (box) => {
      const pressed = await injected.shell('dialog:message', { ...box })
      return typeof pressed === 'number' ? pressed : null
    },
    openFile: async (request) => {
      const chosen = await injected.shell('dialog:open', { ...request })
      return typeof chosen === 'string' ? chosen : null
    },
    openFiles: async (request) => {
      const chosen = await injected.shell('dialog:open', { ...request, multiple: true })
      if (!Array.isArray(chosen)) return null
      const paths = chosen.filter((path): path is string => typeof path === 'string')
      return paths.length > 0 ? paths : null
    },
    saveFile: async (request) => {
      const chosen = await injected.shell('dialog:save', { ...request })
      return typeof chosen === 'string' ? chosen : null
    },
    openUrl: async (url) => {
      await injected.shell('opener:open_url', { url })
    },
    painted: async () => {
      await injected.shell('page:painted')
    },
  }
}

let override: HostBridge | null = null

export function setHostBridge(bridge: HostBridge | null): void {
  override = bridge
}

let injected: HostBridge | null = null

function host(): HostBridge {
  if (override) return override
  if (!injected && window.__ORVANE__) injected = adaptInjectedHost(window.__ORVANE__)
  if (!injected) throw new Error('the launcher host bridge is not available')
  return injected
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

export async function showMessageBox(box: MessageBoxRequest): Promise<number | null> {
  const bridge = host()
  if (!bridge.messageBox) throw new Error('message boxes are not available')
  return await bridge.messageBox(box)
}

export async function showOpenFileDialog(request: OpenFileRequest): Promise<string | null> {
  const bridge = host()
  if (!bridge.openFile) throw new Error('file dialogs are not available')
  return await bridge.openFile(request)
}

export async function showOpenFilesDialog(request: OpenFileRequest): Promise<string[] | null> {
  const bridge = host()
  if (!bridge.openFiles) throw new Error('file dialogs are not available')
  return await bridge.openFiles(request)
}

export async function showSaveFileDialog(request: SaveFileRequest): Promise<string | null> {
  const bridge = host()
  if (!bridge.saveFile) throw new Error('file dialogs are not available')
  return await bridge.saveFile(request)
}

export async function openUrl(url: string): Promise<void> {
  const bridge = host()
  if (!bridge.openUrl) throw new Error('opening addresses is not available')
  await bridge.openUrl(url)
}

// After the frame that shows the first view: the second animation frame starts once the first has been drawn.
export function reportFirstPaint(): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      const bridge = override ?? injected ?? (window.__ORVANE__ ? host() : null)
      bridge?.painted?.().catch(() => console.error('the first paint could not be reported'))
    }),
  )
}
