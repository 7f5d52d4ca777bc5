// Window test of right-to-left reading in the launcher's own window, on the X server tests/with_xvfb.sh started: the
// real program draws its page with WebKitGTK, the engine players get, and the page is measured there through WebKit's
// remote inspector (webkit_inspector.mjs). With an instance, a server, a saved conversation, a download and an
// installed update to show, the page in Arabic at 1024x768 is searched (drawn_order.mjs) in the views where Latin
// runs sit in Arabic text: the Mods view's folder hint, the Modpacks view's file endings, the Servers view's
// whitelist hint, the assistant's chat with the player's own English question and its date, the diagnostics'
// findings the launcher words in English, and the dates of Home, Downloads and the update history. A run must be
// drawn in its written order, and a sentence mark on the side its sentence reads to. Last, the native Yes/No box of a
// server's delete must read from the right: its right-hand button is Yes. Screenshots of the window go to the output
// folder.
//   node window_directions.mjs <orvane-launcher> <orvane-cmd> <sqlite3> <launcher/ui folder> <xdotool> <import> <output folder>
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { closeSync, openSync } from 'node:fs'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { drawnOrderFaults } from './drawn_order.mjs'
import {
  closedPortRoot, everyServiceAt, freePort, serveCatalogue, serveVersionManifest, stepTimeoutMs,
} from './harness_session.mjs'
import { allEnded, processTree } from './process_tree.mjs'
import { connectInspector } from './webkit_inspector.mjs'

const [launcherProgram, cmdProgram, sqliteProgram, uiDir, xdotool, importProgram, outputDir] = process.argv.slice(2)

const plantedDay = '2026-12-15'
const question = 'How do I install Fabric?'
// A crash report whose one finding the launcher's rules word in English.
const crashReport = ['---- Minecraft Crash Report ----', 'Description: Unexpected error', '',
  'java.lang.OutOfMemoryError: Java heap space', '\tat net.minecraft.client.Main.main(Main.java:12)', ''].join('\n')

const workDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-window-directions-'))
const home = path.join(workDir, 'home')
const localData = path.join(workDir, 'data')
const dataDir = path.join(localData, 'OrvaneLauncher')
const runtimeDir = path.join(workDir, 'run')
await fs.mkdir(home)
await fs.mkdir(runtimeDir, { mode: 0o700 })
await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })

const command = (name, args) =>
  JSON.parse(execFileSync(cmdProgram, ['--data', dataDir, name, JSON.stringify(args)],
    { encoding: 'utf8', timeout: stepTimeoutMs }))

// What the page shows, made through the command line program and planted in the database before the window opens.
function prepareData(closedRoot) {
  command('instance_create', { name: 'Desert World', mcVersion: '1.21.4', memoryMb: 4096 })
  command('server_create', { name: 'Oasis', software: 'vanilla', mcVersion: '1.21.4', port: 25565, memoryMb: 4096 })
  command('settings_save', { settings: { ...command('settings_get', {}), aiEndpoint: closedRoot } })
  const at = `'${plantedDay}T10:00:00Z'`
  const sql = [
    `INSERT INTO ai_conversations (id, title, model, created_at, updated_at) VALUES ('c1', 'Fabric', NULL, ${at}, ${at});`,
    'INSERT INTO ai_messages (conversation_id, role, content, created_at) VALUES ' +
      `('c1', 'user', '${question}', ${at}), ('c1', 'assistant', 'Run the Fabric installer.', ${at});`,
    'INSERT INTO download_tasks (id, kind, label, url, dest, bytes_total, bytes_done, status, error, created_at, ' +
      `updated_at) VALUES ('t1', 'java', 'Java 21 runtime', 'https://example.invalid/t1', '/tmp/t1', 2048, 2048, 'done', ` +
      `NULL, ${at}, ${at});`,
    'INSERT INTO update_history (at, from_version, to_version, channel, outcome) VALUES ' +
      `(${at}, '0.9.0', '1.0.0', 'stable', 'installed');`,
  ].join('\n')
  execFileSync(sqliteProgram, [path.join(dataDir, 'db', 'orvane.db'), sql])
}

// The visible launcher window's id, waited for within one step's limit. While the window comes up, GTK makes and
// drops windows of its own, and xdotool stops with BadWindow when one goes away as it reads it: it looks again.
async function launcherWindow() {
  const deadline = Date.now() + stepTimeoutMs
  for (;;) {
    try {
      return execFileSync(xdotool, ['search', '--sync', '--onlyvisible', '--name', '^Orvane Launcher$'],
        { encoding: 'utf8', timeout: Math.max(1, deadline - Date.now()) }).trim().split('\n')[0]
    } catch (failure) {
      if (Date.now() >= deadline || !String(failure.stderr ?? '').includes('BadWindow')) throw failure
      await new Promise((resolve) => setTimeout(resolve, 100))
    }
  }
}

// The launcher's one visible window besides `main` (a message box), waited for within one step's limit.
async function messageBox(main) {
  const deadline = Date.now() + stepTimeoutMs
  for (;;) {
    let listed = ''
    try {
      listed = execFileSync(xdotool, ['search', '--onlyvisible', '--pid', String(launcher.pid)],
        { encoding: 'utf8', timeout: stepTimeoutMs })
    } catch {
      // None found, or one gone as it was read: look again.
    }
    const other = listed.trim().split('\n').find((id) => id !== '' && id !== main)
    if (other) return other
    if (Date.now() >= deadline) throw new Error('no message box showed')
    await new Promise((resolve) => setTimeout(resolve, 100))
  }
}

// A picture of the window once two grabs in a row agree, so it is not a half-painted frame.
async function screenshot(window, name) {
  const file = path.join(outputDir, `${name}.png`)
  const grab = async () => {
    execFileSync(importProgram, ['-window', window, '-strip', file], { timeout: stepTimeoutMs })
    return fs.readFile(file)
  }
  let previous = await grab()
  for (let look = 0; look < 20; look += 1) {
    const next = await grab()
    if (next.equals(previous)) break
    previous = next
  }
}

const catalogue = await serveCatalogue()
const closedRoot = await closedPortRoot()
const services = await serveVersionManifest({ ...everyServiceAt(closedRoot), modrinth: catalogue.root })
const inspectorPort = await freePort()
let launcher
// The launcher's processes, WebKit's among them, found just before it is asked to end.
let launcherProcesses = []
let inspector
try {
  prepareData(closedRoot)
  const output = openSync(path.join(outputDir, 'launcher-console.log'), 'w')
  launcher = spawn(launcherProgram, [], {
    stdio: ['ignore', output, output],
    env: {
      ...process.env,
      ...services.environment,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_STATE_HOME: path.join(home, '.local', 'state'),
      XDG_RUNTIME_DIR: runtimeDir,
      LOCALAPPDATA: localData,
      // The page opens in English, whose labels name the sections below, and is then switched to Arabic.
      LC_ALL: 'C.UTF-8',
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${inspectorPort}`,
    },
  })
  closeSync(output)
  const exited = new Promise((resolve) => launcher.on('exit', (code) => resolve(code)))

  const window = await launcherWindow()
  // The size the right-to-left faults were seen at.
  execFileSync(xdotool, ['windowsize', '--sync', window, '1024', '768'], { timeout: stepTimeoutMs })
  inspector = await connectInspector(inspectorPort, uiDir)
  const { evaluate, waitFor } = inspector
  await waitFor(`!document.querySelector('.boot') && document.querySelectorAll('nav button.nav-button').length > 0`)
  const navButtons = `[...document.querySelectorAll('nav button.nav-button')]`
  const labels = await evaluate(`${navButtons}.map((button) => button.getAttribute('aria-label'))`)
  const open = (label) => evaluate(`${navButtons}[${labels.indexOf(label)}].click()`)
  // Clicks what `selector` finds once it shows.
  const click = (selector) =>
    waitFor(`(() => { const found = document.querySelector(${JSON.stringify(selector)}); found?.click(); return !!found })()`)
  const shown = (selector) => waitFor(`!!document.querySelector(${JSON.stringify(selector)})`)

  await evaluate(`(() => {
    const select = document.querySelector('header.topbar select')
    select.value = 'ar'
    select.dispatchEvent(new Event('change'))
  })()`)
  await waitFor(`document.documentElement.dir === 'rtl'`)

  // The search itself, in this engine: a value and its unit after Arabic text are drawn reversed, and an English
  // question in right-to-left text shows its mark first; it says so for both.
  await evaluate(`(() => {
    const probe = document.createElement('div')
    probe.className = 'direction-probe'
    probe.innerHTML = '<p>المنفذ 25565 · 4096 MB</p><p>${question}</p>'
    document.querySelector('main').prepend(probe)
  })()`)
  assert.deepEqual(await evaluate(`(${drawnOrderFaults})()`), {
    reversedRuns: ['"4096 MB" in "المنفذ 25565 · 4096 MB"'],
    misplacedMarks: [`"?" after "${question.slice(0, -1)}" in "${question}"`],
  })
  await evaluate(`document.querySelector('.direction-probe').remove()`)

  // Each stop: the section, what to do there, and what shows once its content is in.
  const stops = [
    { name: 'home', section: 'Home', ready: '[data-testid="java"] .badge' },
    { name: 'mods', section: 'Mods', ready: '[data-testid="hit"]' },
    { name: 'modpacks', section: 'Modpacks', ready: '[data-testid="hit"]' },
    {
      name: 'servers-players',
      section: 'Servers',
      steps: ['button[name="manage"]', 'button[name="tab-players"]'],
      ready: '[data-testid="server-panel"] .section-title',
    },
    { name: 'assistant-chat', section: 'AI Assistant', steps: ['.conversation-row'], ready: '.message-user' },
    { name: 'downloads', section: 'Downloads', ready: '[data-testid="task-history"] .list-row' },
    { name: 'settings', section: 'Settings', steps: ['details.history summary'], ready: '.history-list li' },
  ]
  const found = []
  // Measures the view, and takes its picture with the spot that shows `ready` in sight.
  const check = async (name, ready) => {
    await evaluate(`document.querySelector(${JSON.stringify(ready)}).scrollIntoView({ block: 'center' })`)
    await evaluate(`document.querySelectorAll('.toast').forEach((toast) => toast.click())`)
    await screenshot(window, `ar-${name}`)
    const { reversedRuns, misplacedMarks } = await evaluate(`(${drawnOrderFaults})()`)
    for (const fault of [...reversedRuns, ...misplacedMarks]) found.push(`${name}: ${fault}`)
  }
  for (const { name, section, steps = [], ready } of stops) {
    await open(section)
    for (const step of steps) await click(step)
    await shown(ready)
    await check(name, ready)
  }

  // The diagnostics of a pasted crash report.
  await open('AI Assistant')
  await click('button[name="tabDiagnostics"]')
  await evaluate(`(() => {
    const pasted = document.querySelector('textarea[name="pasted"]')
    pasted.value = ${JSON.stringify(crashReport)}
    pasted.dispatchEvent(new Event('input'))
  })()`)
  await click('button[name="analyse"]')
  await shown('.diagnostics-finding')
  await check('assistant-diagnostics', '.diagnostics-finding')

  assert.deepEqual(found, [], 'every left-to-right run is drawn in its own order, and every sentence ends on its own side')

  // The Yes/No box is GTK's own window. In Arabic its first button, Yes, is the one on the right: it stayed on the
  // left, where the player reading from the right pressed it for No. The right-hand button deletes the server.
  await open('Servers')
  await click('[data-testid^="server-"] button[name="delete"]')
  const box = await messageBox(window)
  await screenshot(box, 'ar-delete-box')
  const { WIDTH: width, HEIGHT: height } = Object.fromEntries(execFileSync(xdotool,
    ['getwindowgeometry', '--shell', box], { encoding: 'utf8', timeout: stepTimeoutMs })
    .trim().split('\n').map((line) => line.split('=')).map(([key, value]) => [key, Number(value)]))
  // The box's buttons share its bottom edge, each as wide as the other.
  execFileSync(xdotool, ['mousemove', '--window', box, String(Math.round(width * 0.8)), String(height - 10), 'click', '1'],
    { timeout: stepTimeoutMs })
  await waitFor(`!document.querySelector('[data-testid^="server-"] button[name="delete"]')`).catch((failure) => {
    throw new Error(`the box's right-hand button did not delete the server, so it is not Yes: ${failure.message}`)
  })
  // A termination request closes the window as its close button does.
  launcherProcesses = await processTree(launcher.pid)
  launcher.kill('SIGTERM')
  const late = new Promise((resolve) => setTimeout(resolve, stepTimeoutMs, 'still running').unref())
  assert.equal(await Promise.race([exited, late]), 0, 'the launcher ends cleanly')
  launcher = null
} finally {
  inspector?.close()
  if (launcher) {
    launcherProcesses = await processTree(launcher.pid)
    launcher.kill('SIGKILL')
  }
  await services.close()
  await catalogue.close()
  // WebKit's processes outlive the launcher a moment and write into its web view's storage as they close: the
  // folder goes once they have ended.
  await allEnded(launcherProcesses, stepTimeoutMs)
  await fs.rm(workDir, { recursive: true, force: true })
}
console.log(`the launcher's window in Arabic keeps every left-to-right run in order: all checks passed; screenshots in ${outputDir}`)
