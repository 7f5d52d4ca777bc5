// Another process on the data folder (orvane-cmd, a second launcher, a game or server left by one that ended) may
// start or stop things while the player is elsewhere: a view that lists them reads its list again when the player
// comes back to the window, so it never offers Start or Launch for something that runs.
import { onMounted, onUnmounted } from 'vue'

export function useReloadOnReturn(reload: () => unknown) {
  const onFocus = () => void reload()
  const onVisibility = () => {
    if (document.visibilityState === 'visible') void reload()
  }
  onMounted(() => {
    window.addEventListener('focus', onFocus)
    document.addEventListener('visibilitychange', onVisibility)
  })
  onUnmounted(() => {
    window.removeEventListener('focus', onFocus)
    document.removeEventListener('visibilitychange', onVisibility)
  })
  return {}
}
