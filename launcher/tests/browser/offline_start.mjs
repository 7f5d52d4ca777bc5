// Browser test of a start without a working network, on the web test harness with the real command layer and a
// real Java process. With every service on a closed port the version list fails at once. With every service on a
// loopback port that accepts connections and never answers, the Home view shows while the list still loads, an
// installed version's instance launches meanwhile, every view that asks for the list waits on the one request, and
// once the stall ends the Minecraft view shows its failure; the next view that shows the list asks again, once, and
// shows the list when the service answers again; the harness then ends although a command still waits on the silent
// network. After a successful list, a restart with the network down still lists the versions, from the copy the
// launcher keeps, and an instance of an installed version is made from the form.
//   node offline_start.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <fake game jar> <fake library jar>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import {
  closedPortRoot,
  everyServiceAt,
  launchChromium,
  openTrackedPage,
  pointEveryServiceAt,
  serveSilence,
  serveVersionManifest,
  startHarness,
  versionManifest,
  withinStep,
  writeEndpointsFile,
} from './harness_session.mjs'
import { card, dismissToasts, navButton } from './launcher_page.mjs'
import { plantVersion, versionDocument, versionId } from './planted_game.mjs'

const [harnessProgram, uiDir, chromiumProgram, fakeGameJar, fakeLibraryJar] = process.argv.slice(2)
// Far longer than the test needs, so the list is still loading for as long as the test holds the stall.
const fetchIdleLimit = '600000'

async function withLauncherPage(browser, dataDir, environment, body) {
  const harness = startHarness(harnessProgram, ['--data', dataDir, '--fetch-idle-limit-ms', fetchIdleLimit], environment)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  let exitCode
  try {
    await page.goto(await harness.address)
    await body(page)
    assert.deepEqual(problems, [])
  } catch (failure) {
    // What the page showed when a step gave up, for whoever reads the failure.
    const shown = await page.evaluate(() => document.querySelector('main')?.innerText).catch(() => null)
    console.error(`the main area showed: ${JSON.stringify(shown)}`)
    throw failure
  } finally {
    await page.close()
    exitCode = await harness.stop()
  }
  assert.equal(exitCode, 0, 'the harness ends cleanly')
}

async function showSection(page, label, title) {
  await navButton(page, label).click()
  await page.locator('h1.view-title', { hasText: title }).waitFor()
}

// The first start of a data folder scans the machine (running every Java it finds) before the boot's first answer,
// which on a busy machine takes longer than a step: the bound here is only a safety net.
const homeShown = (page) => page.locator('main section.view').waitFor({ timeout: 60_000 })
const versionsEmptyState = (page) => page.locator('section.view .empty-state strong')

async function createThroughTheCommand(page, name) {
  await page.evaluate(
    (args) => window.__ORVANE__.invoke('instance_create', args),
    { name, mcVersion: versionId, loader: 'vanilla', loaderVersion: null, memoryMb: 512 },
  )
}

async function launchAndClose(page, name, release) {
  await showSection(page, 'Instances', 'Instances')
  await page.getByRole('button', { name: 'Refresh' }).click()
  const item = card(page, name)
  await item.waitFor()
  await dismissToasts(page).catch(() => {})
  await item.locator('button[name="launch"]').click()
  const starting = page.locator('.toast-success', { hasText: 'Minecraft is starting' })
  const refused = page.locator('.toast-error')
  await starting.or(refused).first().waitFor()
  if (await refused.count()) assert.fail(await refused.first().innerText())
  await item.locator('[data-testid="live-output"]').filter({ hasText: 'holding' }).waitFor()
  await fs.writeFile(release, '')
  await page.locator('.toast-info', { hasText: `${name} closed after` }).waitFor()
}

// Views that ask for the version list while it loads: the Minecraft and Servers views through the store, the Mods and
// Modpacks views by their own calls.
const viewsAskingForVersions = [
  ['Servers', 'Servers'],
  ['Mods', 'Mods'],
  ['Modpacks', 'Modpacks'],
  ['Home', 'Stalled World'],
  ['Minecraft', 'Minecraft'],
]

// Starts a catalogue search that waits on the silent network, and returns once the silence holds it.
async function holdACommand(page, silence) {
  const held = silence.nextConnection()
  await page.evaluate(() => {
    void window.__ORVANE__.invoke('modpacks_search', { query: 'held', mcVersion: null, loader: null, offset: 0 }).catch(() => {})
  })
  await withinStep(held, 'the search never reached the silent network')
}

async function checkStalledNetwork(browser, dataDir, release) {
  const silence = await serveSilence()
  const versionList = await serveSilence()
  const endpoints = await writeEndpointsFile({ ...everyServiceAt(silence.root), vendor_meta: versionList.root })
  try {
    await withLauncherPage(browser, dataDir, endpoints.environment, async (page) => {
      await homeShown(page)
      await showSection(page, 'Minecraft', 'Minecraft')
      await versionList.connected
      assert.equal(await versionsEmptyState(page).innerText(), 'Fetching the version list…')

      await createThroughTheCommand(page, 'Stalled World')
      await launchAndClose(page, 'Stalled World', release)

      for (const [label, title] of viewsAskingForVersions) await showSection(page, label, title)
      assert.equal(await versionsEmptyState(page).innerText(), 'Fetching the version list…', 'still loading')
      assert.ok(versionList.open() > 0, 'the list is still held by the silent server')
      // The one request fails; had a view's call waited for its turn instead, it would ask the service again now.
      versionList.refuse()
      await page.locator('section.view .empty-state strong', { hasText: 'No versions loaded' }).waitFor()
      await page.locator('.toast-error', { hasText: '/mc/game/version_manifest_v2.json' }).waitFor()
      assert.equal(versionList.accepted(), 1, 'every view that asked had the answer of the one request')

      // The next view that shows the list asks again: while a new stall holds that one request, a walk through the
      // views asks no more, and the answer fills the list.
      versionList.stall()
      const askedAgain = versionList.nextConnection()
      await showSection(page, 'Servers', 'Servers')
      await withinStep(askedAgain, 'the Servers view did not ask for the list again')
      for (const [label, title] of viewsAskingForVersions) await showSection(page, label, title)
      assert.equal(await versionsEmptyState(page).innerText(), 'Fetching the version list…', 'asked again')
      assert.equal(versionList.accepted(), 2, 'every view waits on the one new request')
      versionList.answer(200, versionManifest)
      await page.locator('[data-testid="version-list"] .list-row', { hasText: versionId }).waitFor()

      // The harness ends (within the step limit, see startHarness) while a command still waits on the silence,
      // which is released only after it.
      await holdACommand(page, silence)
    })
  } finally {
    await silence.release()
    await versionList.release()
    await endpoints.remove()
  }
}

async function checkClosedPort(browser, dataDir, environment) {
  await withLauncherPage(browser, dataDir, environment, async (page) => {
    await homeShown(page)
    await page.locator('.toast-error', { hasText: '/mc/game/version_manifest_v2.json' }).waitFor()
    await showSection(page, 'Minecraft', 'Minecraft')
    await page.locator('section.view .empty-state strong', { hasText: 'No versions loaded' }).waitFor()
  })
}

// One list while the network works; then, down, the kept copy answers with the installed flag.
async function checkRestartOffline(browser, dataDir, environment) {
  const versionService = await serveVersionManifest()
  try {
    await withLauncherPage(browser, dataDir, versionService.environment, async (page) => {
      await showSection(page, 'Minecraft', 'Minecraft')
      await page.locator('[data-testid="version-list"]').waitFor()
    })
  } finally {
    await versionService.close()
  }
  await withLauncherPage(browser, dataDir, environment, async (page) => {
    await showSection(page, 'Minecraft', 'Minecraft')
    const rows = page.locator('[data-testid="version-list"] .list-row')
    await rows.first().waitFor()
    assert.match(await rows.filter({ hasText: versionId }).innerText(), /Installed/i)

    await showSection(page, 'Instances', 'Instances')
    const form = page.locator('section.card').first()
    await form.locator('[name="name"]').fill('Offline World')
    await form.locator('[name="mcVersion"]').selectOption(versionId)
    await form.locator('[name="memoryMb"]').fill('512')
    await form.getByRole('button', { name: 'Create' }).click()
    await card(page, 'Offline World').waitFor()
    assert.equal(await card(page, 'Offline World').locator('button[name="launch"]').isEnabled(), true)
  })
}

const workDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-offline-'))
const dataDir = path.join(workDir, 'data')
const release = path.join(workDir, 'release-the-game')
await plantVersion(dataDir, { game: fakeGameJar, library: fakeLibraryJar }, versionDocument({ holdUntil: release }))
const closed = await pointEveryServiceAt(await closedPortRoot())
let browser
try {
  browser = await launchChromium(uiDir, chromiumProgram)
  // The closed port first: the stalled start ends with a list, which the launcher keeps.
  await checkClosedPort(browser, dataDir, closed.environment)
  await checkStalledNetwork(browser, dataDir, release)
  await checkRestartOffline(browser, dataDir, closed.environment)
} finally {
  await browser?.close()
  await fs.writeFile(release, '').catch(() => {})
  await closed.remove()
  await fs.rm(workDir, { recursive: true, force: true })
}
console.log('starting without a working network on the harness: all checks passed')
