// The frameless window's controls. A failure is only written to the console: the page has nothing to show.
import { windowAction, type WindowAction } from './api/bridge'

export async function controlWindow(action: Exclude<WindowAction, 'drag'>): Promise<void> {
  try {
    await windowAction(action)
  } catch {
    console.error(`window ${action} failed`)
  }
}

// Dragging the brand or the top bar moves the window; presses on controls inside them do not.
export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0) return
  if (event.target instanceof Element && event.target.closest('button, select, input, a')) return
  windowAction('drag').catch(() => console.error('window drag failed'))
}
