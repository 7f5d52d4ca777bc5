// Keeps the page's `data-theme` in step with the saved settings. "system" follows the colour-scheme preference
// as it is at that moment; a later change of the preference waits for the next settings change.
import { watch } from 'vue'
import type { Settings } from './api/records'
import { state } from './store'

export function resolveTheme(settings: Settings | null, prefersLight: boolean): 'dark' | 'light' {
  const theme = settings?.theme ?? 'dark'
  if (theme === 'system') return prefersLight ? 'light' : 'dark'
  return theme
}

function prefersLightScheme(): boolean {
  return window.matchMedia?.('(prefers-color-scheme: light)').matches ?? false
}

export function syncTheme(): void {
  watch(
    () => state.settings,
    (settings) => {
      document.documentElement.dataset.theme = resolveTheme(settings, prefersLightScheme())
    },
    { immediate: true, deep: true },
  )
}
