// Browser test of launching from the Instances view on the web test harness, against the real command layer and
// a real Java process: a version planted in the data folder whose client jar is the fake game, an instance made
// from the form, Launch pressed, the game's output shown live while it runs, and its end reported as a toast;
// then a second run that ends with an error code.
//   node instances_launch.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <fake game jar> <fake library jar>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { card, dismissToasts, openInstances } from './launcher_page.mjs'
import { plantVersion, versionDocument, versionId } from './planted_game.mjs'

const [harnessProgram, uiDir, chromiumProgram, fakeGameJar, fakeLibraryJar] = process.argv.slice(2)
const name = 'Launch World'
const failingExitCode = 3
const jars = { game: fakeGameJar, library: fakeLibraryJar }

async function checkCreate(page) {
  const form = page.locator('section.card')
  await form.locator('[name="name"]').fill(name)
  await form.locator('[name="mcVersion"]').selectOption(versionId)
  await form.locator('[name="memoryMb"]').fill('512')
  await form.getByRole('button', { name: 'Create' }).click()
  await card(page, name).waitFor()
  assert.equal(await card(page, name).locator('button[name="launch"]').isEnabled(), true, 'an installed version launches')
}

async function checkRunningGame(page, release) {
  const item = card(page, name)
  await dismissToasts(page)
  await item.locator('button[name="launch"]').click()
  const starting = page.locator('.toast-success', { hasText: 'Minecraft is starting' })
  // A refused launch shows its error toast instead: fail at once, naming it.
  const refused = page.locator('.toast-error')
  await starting.or(refused).first().waitFor()
  if (await refused.count()) assert.fail(await refused.first().innerText())
  assert.match(await starting.locator('.toast-detail').innerText(), /^PID [1-9]\d*$/)
  await item.locator('.badge', { hasText: 'Running' }).waitFor()
  assert.equal(await item.locator('button[name="launch"]').isDisabled(), true, 'a running game cannot start twice')

  const live = item.locator('[data-testid="live-output"]')
  // The game's two output streams reach the page through separate readers, so its lines are waited for together
  // rather than read at one moment.
  const wanted = ['arg: --version', `arg: ${versionId}`, 'library: fake library loaded', 'fake game error stream', 'holding']
  await page
    .waitForFunction(({ element, lines }) => lines.every((line) => element.innerText.split('\n').includes(line)), {
      element: await live.elementHandle(),
      lines: wanted,
    })
    .catch(async () => assert.fail(`the live output shows ${wanted.join(', ')}:\n${await live.innerText()}`))

  await fs.writeFile(release, '')
  await page.locator('.toast-info', { hasText: new RegExp(`^${name} closed after \\d+s$`) }).waitFor()
  await live.waitFor({ state: 'detached' })
  await item.locator('.badge', { hasText: 'Running' }).waitFor({ state: 'detached' })
  assert.equal(await item.locator('button[name="launch"]').isEnabled(), true, 'an ended game can start again')
}

async function checkFailingGame(page, dataDir) {
  await plantVersion(dataDir, jars, versionDocument({ exit: failingExitCode }))
  await card(page, name).locator('button[name="launch"]').click()
  const exited = page.locator('.toast-warning', { hasText: `${name} exited with code ${failingExitCode}` })
  await exited.waitFor()
  assert.equal(await exited.locator('.toast-detail').innerText(), 'Open the log or use Diagnostics to see why.')
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-launch-'))
const release = path.join(dataDir, 'release-the-game')
await plantVersion(dataDir, jars, versionDocument({ holdUntil: release }))
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, ['--data', dataDir], versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  await openInstances(page, address)
  await checkCreate(page)
  await checkRunningGame(page, release)
  await checkFailingGame(page, dataDir)
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  // A game still held after a failed check would outlive the test.
  await fs.writeFile(release, '').catch(() => {})
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('launching from the instances view on the harness: all checks passed')
