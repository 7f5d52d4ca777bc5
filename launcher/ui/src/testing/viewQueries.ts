// Reading a mounted view as a player sees it: buttons by their text, and the toasts shown so far.
import type { VueWrapper } from '@vue/test-utils'

// The button whose whole text is `text`; throws when there is none, so the test fails where it looked.
export function button(wrapper: VueWrapper<any>, text: string) {
  const found = wrapper.findAll('button').find((candidate) => candidate.text() === text)
  if (!found) throw new Error(`no button ${text}`)
  return found
}

// Each toast as [level, message], oldest first.
export function toasts(store: { state: { toasts: { level: string; message: string }[] } }) {
  return store.state.toasts.map((toast) => [toast.level, toast.message])
}
