// A fake launcher host for tests: answers commands from a table of handlers, records every call, and lets a
// test emit events to whatever the page subscribed.
import type { HostBridge, InvokeOptions } from '../api/bridge'

export type Handler = (args: Record<string, unknown>, options?: InvokeOptions) => unknown

export interface FakeHost extends HostBridge {
  calls: { name: string; args: Record<string, unknown> }[]
  handlers: Record<string, Handler>
  emit(event: string, payload: unknown): void
  listenerCount(event: string): number
  callsOf(name: string): Record<string, unknown>[]
}

export function createFakeHost(handlers: Record<string, Handler> = {}): FakeHost {
  const listeners = new Map<string, Set<(payload: unknown) => void>>()
  const host: FakeHost = {
    calls: [],
    handlers,
    async invoke(name, args, options) {
      host.calls.push({ name, args })
      const handler = host.handlers[name]
      if (!handler) throw `command ${name} not found`
      return await handler(args, options)
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set()
      set.add(handler)
      listeners.set(event, set)
      return () => set.delete(handler)
    },
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload)
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0
    },
    callsOf(name) {
      return host.calls.filter((call) => call.name === name).map((call) => call.args)
    },
  }
  return host
}

// A promise the test settles by hand, to hold a command open.
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void; reject: (reason: unknown) => void } {
  let resolve!: (value: T) => void
  let reject!: (reason: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}
