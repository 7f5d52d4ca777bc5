// Browser test of the Servers view on the web test harness, against the real command layer: a loopback TLS
// stand-in for the version manifest and the Paper publisher (its API and jar hosts, reached through their real
// addresses) serving the fake server jar, run on the machine's OpenJDK 17 as the only Java the launcher finds.
// A server is created, its jar installed and verified, the EULA accepted; it starts, shows Running, echoes a
// console line, backs its world up and stops. Screenshots go to the output folder for a person to look at.
//   node servers_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder> <java>
//                         <fake server jar>
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { freePort, launchChromium, openTrackedPage, startHarness } from './harness_session.mjs'
import { dismissToasts, openSection } from './launcher_page.mjs'
import { startTlsFake } from './tls_fake.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir, java, serverJar] = process.argv.slice(2)
const hosts = ['piston-meta.mojang.com', 'fill.papermc.io', 'fill-data.papermc.io']
const mcVersion = '1.20.4'
const paperBuild = 497
const serverName = 'Friday Night'

// The manifest naming one release, and Paper's builds of it: an experimental one first, then the stable one
// whose jar (the fake server) carries its SHA-256. `requests` counts the requests per host and path.
function publisher(jar) {
  const jarPath = `/v1/objects/${paperBuild}/paper-${mcVersion}-${paperBuild}.jar`
  const build = (id, channel, url) => ({
    id, channel, downloads: { 'server:default': { url, checksums: { sha256: createHash('sha256').update(jar).digest('hex') } } },
  })
  const answers = new Map([
    [`piston-meta.mojang.com/mc/game/version_manifest_v2.json`, JSON.stringify({
      latest: { release: mcVersion, snapshot: mcVersion },
      versions: [{ id: mcVersion, type: 'release', url: `https://piston-meta.mojang.com/v1/packages/${mcVersion}.json`,
        releaseTime: '2023-12-07T12:56:20+00:00' }],
    })],
    [`fill.papermc.io/v3/projects/paper/versions/${mcVersion}/builds`, JSON.stringify([
      build(paperBuild + 1, 'ALPHA', 'https://fill-data.papermc.io/v1/objects/alpha/paper.jar'),
      build(paperBuild, 'STABLE', `https://fill-data.papermc.io${jarPath}`),
    ])],
    [`fill-data.papermc.io${jarPath}`, jar],
  ])
  const requests = new Map()
  const handler = (request, response) => {
    const key = `${request.headers.host}${request.url}`
    requests.set(key, (requests.get(key) ?? 0) + 1)
    const body = answers.get(key)
    if (body === undefined) {
      response.writeHead(404).end()
      return
    }
    response.writeHead(200, { 'Content-Length': Buffer.byteLength(body) })
    response.end(body)
  }
  return { handler, jarRequests: () => requests.get(`fill-data.papermc.io${jarPath}`) ?? 0 }
}

const card = (page) => page.locator('article.card[data-testid^="server-"]').filter({ hasText: serverName })
const stateBadge = (page, text) => card(page).locator('[data-testid="server-state"]', { hasText: new RegExp(`^\\s*${text}\\s*$`) })
const panel = (page) => page.locator('[data-testid="server-panel"]')

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function successToast(page, message) {
  const toast = page.locator('.toast-success', { hasText: message })
  await toast.waitFor()
  return toast
}

async function createServer(page) {
  await page.locator('button[name="toggle-form"]').click()
  const form = page.locator('[data-testid="server-form"]')
  await form.locator('[name="name"]').fill(serverName)
  await form.locator('[name="software"]').selectOption('paper')
  await form.locator(`[name="mcVersion"] option[value="${mcVersion}"]`).waitFor({ state: 'attached' })
  await form.locator('[name="mcVersion"]').selectOption(mcVersion)
  await form.locator('[name="port"]').fill(String(await freePort()))
  await form.locator('[name="memoryMb"]').fill('1024')
  await form.locator('button[name="create"]').click()
  await successToast(page, `${serverName} created`)
  await form.waitFor({ state: 'detached' })
  await stateBadge(page, 'Stopped').waitFor()
  assert.equal(await card(page).locator('button[name="start"]').isDisabled(), true, 'nothing to start before the jar')
  await card(page).locator('.warning-text', { hasText: 'The Minecraft EULA must be accepted' }).waitFor()
  await screenshot(page, 'servers-created')
}

async function installJar(page, service, root) {
  await dismissToasts(page)
  await card(page).locator('button[name="install-jar"]').click()
  const toast = await successToast(page, `paper ${paperBuild} installed`)
  assert.equal(await toast.locator('.toast-detail').innerText(), 'The download matched the published checksum.')
  await card(page).locator('button[name="install-jar"]', { hasText: 'Reinstall jar' }).waitFor()
  await card(page).locator('p', { hasText: `build ${paperBuild}` }).waitFor()
  await card(page).locator('button[name="cancel-install"]').waitFor({ state: 'detached' })
  assert.equal(service.jarRequests(), 1)
  const [folder] = await fs.readdir(path.join(root, 'servers'))
  const serverDir = path.join(root, 'servers', folder)
  assert.deepEqual(await fs.readFile(path.join(serverDir, 'server.jar')), await fs.readFile(serverJar))
  await screenshot(page, 'servers-installed')
  return serverDir
}

async function acceptEula(page) {
  await dismissToasts(page)
  await card(page).locator('button[name="manage"]').click()
  await panel(page).locator('button[name="tab-config"]').click()
  const eula = panel(page).locator('[data-testid="server-eula"]')
  await eula.locator('.badge', { hasText: 'Not accepted' }).waitFor()
  await eula.locator('[name="eula-ticked"]').check()
  await eula.locator('button[name="accept-eula"]').click()
  await successToast(page, 'EULA accepted')
  await eula.locator('.badge', { hasText: /^\s*Accepted\s*$/ }).waitFor()
  await card(page).locator('.warning-text').waitFor({ state: 'detached' })
  await screenshot(page, 'servers-eula')
}

async function startAndTalk(page) {
  await dismissToasts(page)
  await card(page).locator('button[name="start"]').click()
  await stateBadge(page, 'Running').waitFor()
  await panel(page).locator('button[name="tab-console"]').click()
  const consolePane = panel(page).locator('[data-testid="server-console"]')
  await consolePane.filter({ hasText: 'Done (' }).waitFor()
  const field = panel(page).locator('[name="command"]')
  await field.fill('say hi')
  await panel(page).locator('button[name="send"]').click()
  await consolePane.filter({ hasText: /^console: say hi$/m }).waitFor()
  assert.equal(await field.inputValue(), '', 'the field is cleared once sent')
  // Two more lines, by Enter this time, so that the pane overflows before the server stops.
  for (const line of ['say the portal is at spawn', 'say back in five']) {
    await field.fill(line)
    await field.press('Enter')
    await consolePane.filter({ hasText: `console: ${line}` }).waitFor()
  }
  await screenshot(page, 'servers-console')
}

async function backUp(page, root) {
  await card(page).locator('button[name="backup"]').click()
  const toast = await successToast(page, 'World backed up')
  const [summary, shownLine] = (await toast.locator('.toast-detail').innerText()).split('\n')
  assert.match(summary, /^\d+ files · /)
  // The path is one left-to-right run (U+2066 ... U+2069) of the toast's text.
  assert.match(shownLine, /^\u2066[^\u2066-\u2069]+\u2069$/, shownLine)
  const shownPath = shownLine.slice(1, -1)
  assert.ok(shownPath.startsWith(path.join(root, 'backups', 'servers')), shownPath)
  assert.ok(shownPath.endsWith('.zip'), shownPath)
  assert.ok((await fs.stat(shownPath)).size > 0)
  const consolePane = panel(page).locator('[data-testid="server-console"]')
  for (const line of ['console: save-off', 'console: save-all flush', 'console: save-on'])
    await consolePane.filter({ hasText: line }).waitFor()
  await screenshot(page, 'servers-backed-up')
}

async function stop(page) {
  await dismissToasts(page)
  await card(page).locator('button[name="stop"]').click()
  await page.locator('.toast', { hasText: `Asked ${serverName} to stop` }).waitFor()
  await stateBadge(page, 'Stopped').waitFor()
  assert.equal(await card(page).locator('button[name="stop"]').isDisabled(), true)
  assert.equal(await panel(page).locator('[name="command"]').isDisabled(), true)
  await card(page).locator('button[name="start"]:not([disabled])').waitFor()
  const consolePane = panel(page).locator('[data-testid="server-console"]')
  await consolePane.filter({ hasText: 'Stopping the server' }).waitFor()
  const pane = await consolePane.evaluate((element) => ({
    overflows: element.scrollHeight > element.clientHeight,
    atEnd: element.scrollTop + element.clientHeight >= element.scrollHeight - 1,
  }))
  assert.deepEqual(pane, { overflows: true, atEnd: true }, 'the console keeps its newest line in sight')
  await screenshot(page, 'servers-stopped')
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const home = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-servers-'))
const dataDir = path.join(home, 'launcher')
// Where the launcher keeps its files under the data folder given to the harness.
const launcherRoot = path.join(dataDir, 'OrvaneLauncher')
const service = publisher(await fs.readFile(serverJar))
const fake = await startTlsFake(hosts, service.handler)
const harness = startHarness(harnessProgram, ['--data', dataDir, '--java', java, ...fake.harnessArgs])
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 900 } })
  try {
    await openSection(page, address, 'Servers')
    await createServer(page)
    await installJar(page, service, launcherRoot)
    await acceptEula(page)
    await startAndTalk(page)
    await backUp(page, launcherRoot)
    await stop(page)
  } catch (failure) {
    await screenshot(page, 'failure').catch(() => {})
    console.error('toasts shown:', JSON.stringify(await page.locator('.toast').allInnerTexts().catch(() => [])))
    throw failure
  }
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await fake.close()
  await fs.rm(home, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log(`servers view on the harness: all checks passed; screenshots in ${outputDir}`)
