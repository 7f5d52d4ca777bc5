// Script run in the launcher's own window, through WebKit's remote inspector: a program started with
// WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port> serves its pages' inspector over a WebSocket there. The page is then
// measured in the engine players get (WebKitGTK), not in Chromium. The launcher's code has no part in this.
import { createRequire } from 'node:module'
import path from 'node:path'
import { stepTimeoutMs } from './harness_session.mjs'

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

// `promise`, or a failure saying `what` did not come within `ms`; the timer never outlives the wait.
async function within(promise, ms, what) {
  let timer
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} within ${ms / 1000} s`)), ms)
  })
  try {
    return await Promise.race([promise, late])
  } finally {
    clearTimeout(timer)
  }
}

// The inspector's page lists each inspectable page with the socket that reaches it.
async function firstPageSocket(root) {
  const giveUp = Date.now() + stepTimeoutMs
  for (;;) {
    try {
      const listing = await (await fetch(root, { signal: AbortSignal.timeout(5000) })).text()
      const socket = /\/socket\/\d+\/\d+\/WebPage/.exec(listing)
      if (socket) return socket[0]
    } catch {
      // Not listening yet, or not answering: the program is still starting.
    }
    if (Date.now() > giveUp) throw new Error(`no inspectable page at ${root} within ${stepTimeoutMs / 1000} s`)
    await pause(200)
  }
}

// Connects to the first page of the inspector at 127.0.0.1:`port` (waiting for it to be served), with the `ws`
// package of the front end's tools in `uiDir`. `evaluate(source)` runs a script in the page and resolves to its
// value (JSON-like values only), or rejects with the page's exception; `waitFor(source)` evaluates until the value
// is truthy, within one step's limit; `close()` ends the connection.
export async function connectInspector(port, uiDir) {
  const WebSocket = createRequire(path.resolve(uiDir, 'package.json'))('ws')
  const root = `http://127.0.0.1:${port}`
  const socket = new WebSocket(`ws://127.0.0.1:${port}${await firstPageSocket(root)}`)
  const replies = new Map()
  let nextId = 0
  // The page's target: messages for the page travel inside the connection's Target domain. A reload can replace it.
  let target
  let markTarget
  const targetKnown = new Promise((resolve) => (markTarget = resolve))
  socket.on('message', (data) => {
    const message = JSON.parse(String(data))
    if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page') {
      target = message.params.targetInfo.targetId
      markTarget()
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const reply = JSON.parse(message.params.message)
      replies.get(reply.id)?.(reply)
    }
  })
  const opened = new Promise((resolve, reject) => {
    socket.once('open', resolve)
    socket.once('error', reject)
  })
  await within(opened, stepTimeoutMs, 'no inspector connection')
  await within(targetKnown, stepTimeoutMs, 'no page target')

  async function evaluate(source, limitMs = stepTimeoutMs) {
    const id = ++nextId
    const answered = new Promise((resolve) => replies.set(id, resolve))
    const inner = { id, method: 'Runtime.evaluate', params: { expression: source, returnByValue: true } }
    const params = { targetId: target, message: JSON.stringify(inner) }
    socket.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params }))
    const what = source.slice(0, 80)
    const reply = await within(answered, limitMs, `no answer to ${what}`).finally(() => replies.delete(id))
    if (reply.error) throw new Error(`${reply.error.message} in ${what}`)
    if (reply.result.wasThrown) throw new Error(`${reply.result.result.description} in ${what}`)
    return reply.result.result.value
  }

  async function waitFor(source) {
    const giveUp = Date.now() + stepTimeoutMs
    for (;;) {
      // A page that is reloading answers late, or fails, until its new document is there: each look is short.
      const value = await evaluate(source, 5000).catch(() => undefined)
      if (value) return value
      if (Date.now() > giveUp) throw new Error(`still false after ${stepTimeoutMs / 1000} s: ${source}`)
      await pause(100)
    }
  }

  return { evaluate, waitFor, close: () => socket.close() }
}
