// A thing another process is deleting (a second launcher, orvane-cmd) shows "Removing…" until its view reads the list
// again, and nothing here hears when that delete ends. While an item of the list is `pending`, the view reads the
// list every `intervalMs`, one read at a time. It stops once none is, when the view closes, and after a read that
// failed, whose failure is then shown once rather than every few seconds: the next list read in any other way (the
// player coming back, Refresh) starts it again.
import { onUnmounted, watch } from 'vue'

// Long enough that the reads cost nothing worth noting, short enough that a removed card goes soon after its files.
export const reloadIntervalMs = 2000

// `list` gives the list as last read: each read replaces it, a failed one leaves it. `reload` never rejects.
export function useReloadWhile<T>(
  list: () => readonly T[],
  pending: (item: T) => boolean,
  reload: () => Promise<unknown>,
  intervalMs = reloadIntervalMs,
) {
  let timer: ReturnType<typeof setTimeout> | null = null
  let closed = false

  function schedule(): void {
    if (timer !== null || closed || !list().some(pending)) return
    timer = setTimeout(async () => {
      const before = list()
      await reload()
      timer = null
      if (list() !== before) schedule()
    }, intervalMs)
  }

  watch(list, schedule, { immediate: true })
  onUnmounted(() => {
    closed = true
    if (timer !== null) clearTimeout(timer)
  })
  return {}
}
