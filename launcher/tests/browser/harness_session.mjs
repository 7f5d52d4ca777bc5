// What the browser tests and the boot benchmark share: starting orvane-web-harness, loopback stand-ins for the
// version manifest service and for a network that is down or never answers, and headless Chromium.
import { spawn } from 'node:child_process'
import fs from 'node:fs/promises'
import http from 'node:http'
import net from 'node:net'
import { createRequire } from 'node:module'
import os from 'node:os'
import path from 'node:path'
import readline from 'node:readline'

// Starts the harness with `args` (and `environment` added to ours); `address` resolves to the page's address once
// it serves, `exited` to its exit code when it ends, `stop()` closes its standard input and resolves to its exit
// code. A harness that has not ended `endLimitMs` after its input closed is killed, so no test leaves one behind,
// and `stop()` rejects: it should have ended at once.
export function startHarness(program, args = [], environment = {}, endLimitMs = stepTimeoutMs) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ...environment } })
  // A harness that ended on its own (an installed launcher update) has closed the pipe already.
  child.stdin.on('error', () => {})
  const lines = readline.createInterface({ input: child.stdout })
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)))
  const address = new Promise((resolve, reject) => {
    lines.on('line', (line) => {
      if (line.startsWith('url ')) resolve(line.slice(4))
    })
    exited.then((code) => reject(new Error(`the harness ended early with ${code}`)))
  })
  return {
    address,
    exited,
    async stop() {
      child.stdin.end()
      let timer
      const late = new Promise((resolve) => (timer = setTimeout(() => resolve('late'), endLimitMs)))
      const ended = await Promise.race([exited, late])
      clearTimeout(timer)
      if (ended !== 'late') return ended
      child.kill('SIGKILL')
      await exited
      throw new Error(`the harness had not ended ${endLimitMs} ms after its input closed`)
    },
  }
}

// How long one step of a browser test may take. Generous: the suite runs many browsers and harnesses side by side,
// and a loaded machine loads the page slowly; a step that never comes still fails.
export const stepTimeoutMs = 60_000

// Waits for `promise` at most a step, failing with `what` after it.
export async function withinStep(promise, what) {
  let timer
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(what)), stepTimeoutMs)
  })
  return Promise.race([promise, late]).finally(() => clearTimeout(timer))
}

// Playwright always asks Chromium to keep its shared memory out of /dev/shm, in the temporary folder instead. A
// Chromium without memfd support (Debian 12's) then backs every shared segment with a file on the disk, and on a
// busy machine the browser has failed to make one: the renderer that asked for it ends as out of memory ("Target
// crashed"). /dev/shm is memory; Debian's chromium launcher still adds the flag itself where /dev/shm is small.
export function launchChromium(uiDir, chromiumProgram) {
  const { chromium } = createRequire(path.resolve(uiDir, 'package.json'))('playwright-core')
  return chromium.launch({
    executablePath: chromiumProgram,
    timeout: stepTimeoutMs, // Playwright's own 30 s is for an idle machine.
    ignoreDefaultArgs: ['--disable-dev-shm-usage'],
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-first-run'],
  })
}

// A new page of a browser or a browser context (`options` go to the browser's newPage) with the shared step limit,
// and `problems`, where the page's uncaught errors are collected for the test to check at its end.
export async function openTrackedPage(owner, options) {
  const page = await owner.newPage(options)
  page.setDefaultTimeout(stepTimeoutMs)
  const problems = []
  page.on('pageerror', (error) => problems.push(String(error)))
  return { page, problems }
}

export const versionManifest = JSON.stringify({
  latest: { release: '1.21.4', snapshot: '24w45a' },
  versions: [
    { id: '24w45a', type: 'snapshot', url: 'https://piston-meta.mojang.com/24w45a.json', releaseTime: '2024-11-06T12:00:00+00:00' },
    { id: '1.21.4', type: 'release', url: 'https://piston-meta.mojang.com/1.21.4.json', releaseTime: '2024-12-03T10:12:57+00:00' },
    { id: '1.20.1', type: 'release', url: 'https://piston-meta.mojang.com/1.20.1.json', releaseTime: '2023-06-12T13:25:51+00:00' },
  ],
})

// Writes an endpoints file naming `roots` (service name to base address) in a folder of its own; `environment`
// points a harness at it, `remove()` deletes it.
export async function writeEndpointsFile(roots) {
  const folder = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-endpoints-'))
  const file = path.join(folder, 'endpoints.json')
  await fs.writeFile(file, JSON.stringify(roots))
  return {
    environment: { ORVANE_ENDPOINTS: file },
    remove: () => fs.rm(folder, { recursive: true, force: true }),
  }
}

// Serves the version manifest on a loopback port, so a boot never reaches the internet. `environment` points the
// launcher at it and at the other services of `otherRoots` (through an endpoints file); `close()` ends the server and
// removes the file.
export async function serveVersionManifest(otherRoots = {}) {
  const server = http.createServer((request, response) => {
    const found = request.url === '/mc/game/version_manifest_v2.json'
    response.writeHead(found ? 200 : 404, { 'Content-Type': 'application/json' })
    response.end(found ? versionManifest : '{}')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const endpoints = await writeEndpointsFile({ ...otherRoots, vendor_meta: `http://127.0.0.1:${server.address().port}` })
  return {
    environment: endpoints.environment,
    async close() {
      await new Promise((resolve) => server.close(resolve))
      await endpoints.remove()
    },
  }
}

// Every service the launcher may reach, as the endpoints file names them.
const serviceNames = [
  'vendor_meta', 'vendor_assets', 'fabric_meta', 'quilt_meta', 'forge_maven', 'neoforge_maven', 'adoptium', 'identity',
  'xbox_user', 'xbox_xsts', 'game_services', 'name_lookup', 'modrinth', 'paper', 'purpur', 'release_feed', 'ollama',
]

// Every service sent to `root`, as the endpoints file names them.
export const everyServiceAt = (root) => Object.fromEntries(serviceNames.map((name) => [name, root]))

// An endpoints file sending every service to `root`.
export function pointEveryServiceAt(root) {
  return writeEndpointsFile(everyServiceAt(root))
}

// A loopback port that accepts connections and never answers: the stalled network. `connected` resolves at the
// first connection and `nextConnection()` at the next one from now, `open()` counts the connections held now and
// `accepted()` all there have been; `release()` drops them and stops listening, so what waits on them fails at once;
// `answer(status, body)` ends the stall with that answer to every request held and every later one, `refuse()` with
// a 404, and `stall()` holds the requests from then on again.
export async function serveSilence() {
  const sockets = new Set()
  let reply = null
  let accepted = 0
  let waiters = []
  let firstConnection
  const connected = new Promise((resolve) => (firstConnection = resolve))
  const server = net.createServer((socket) => {
    firstConnection()
    accepted += 1
    for (const waiter of waiters) waiter()
    waiters = []
    sockets.add(socket)
    socket.on('close', () => sockets.delete(socket))
    socket.on('error', () => {})
    socket.on('data', () => {
      if (reply) socket.end(reply)
    })
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  let released = false
  const answer = (status, body) => {
    reply = `HTTP/1.1 ${status} Stand-in\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
      `Connection: close\r\n\r\n${body}`
    for (const socket of sockets) socket.end(reply)
  }
  return {
    root: `http://127.0.0.1:${server.address().port}`,
    connected,
    open: () => sockets.size,
    accepted: () => accepted,
    nextConnection: () => new Promise((resolve) => waiters.push(resolve)),
    answer,
    refuse: () => answer(404, ''),
    stall() {
      reply = null
    },
    async release() {
      if (released) return
      released = true
      const closed = new Promise((resolve) => server.close(resolve))
      for (const socket of sockets) socket.destroy()
      await closed
    },
  }
}

// A loopback catalogue whose every search finds one project of the asked kind.
export async function serveCatalogue() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://catalogue')
    const kind = /project_type:(\w+)/.exec(url.searchParams.get('facets') ?? '')?.[1] ?? 'mod'
    const hit = {
      project_id: 'sodium', slug: 'sodium', title: 'Sodium', description: 'Sodium for the tests', project_type: kind,
      icon_url: null, downloads: 2_500_000, follows: 0, versions: ['1.21.4'], categories: ['optimization'],
      author: 'tester',
    }
    const found = url.pathname === '/v2/search'
    response.writeHead(found ? 200 : 404, { 'Content-Type': 'application/json' })
    response.end(found ? JSON.stringify({ hits: [hit], offset: 0, limit: 20, total_hits: 1 }) : '{}')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { root: `http://127.0.0.1:${server.address().port}/v2`, close: () => new Promise((resolve) => server.close(resolve)) }
}

// A loopback port free a moment ago: nobody listens on it now.
export async function freePort() {
  const server = net.createServer()
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const { port } = server.address()
  await new Promise((resolve) => server.close(resolve))
  return port
}

// A loopback address nobody listens on: the network that is down. Connections to it are refused at once.
export async function closedPortRoot() {
  return `http://127.0.0.1:${await freePort()}`
}

// The frame of a browser test: a fresh output folder, the harness on the services of `endpoints` (an endpoints file
// as writeEndpointsFile makes it) and Chromium; `body(browser, address)` runs between, and whatever it leaves the
// harness must end cleanly.
export async function runBrowserTest({ harnessProgram, uiDir, chromiumProgram, outputDir, endpoints }, body) {
  const harness = startHarness(harnessProgram, [], endpoints.environment)
  await fs.rm(outputDir, { recursive: true, force: true })
  await fs.mkdir(outputDir, { recursive: true })
  let browser
  let exitCode
  try {
    browser = await launchChromium(uiDir, chromiumProgram)
    await body(browser, await harness.address)
  } finally {
    await browser?.close()
    exitCode = await harness.stop()
    await endpoints.remove()
  }
  if (exitCode !== 0) throw new Error(`the harness ended with ${exitCode}`)
}
