// Browser test of the Voxmere page's play button starting the real Prototype program: the harness and the built
// `voxmere` are copied side by side into a folder of their own, as an installation lays them out, and the game's
// window is then found on the X server the test runs on. Leaves a screenshot of the page and of the game.
//   node voxmere_play.mjs <orvane-web-harness> <voxmere> <launcher/ui folder> <chromium> <xdotool> <import> <screenshot folder>
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, serveVersionManifest, startHarness, stepTimeoutMs } from './harness_session.mjs'
import { openSection } from './launcher_page.mjs'

const [harnessBuilt, voxmereBuilt, uiDir, chromiumProgram, xdotool, importProgram, screenshotDir] = process.argv.slice(2)
const gameTitle = 'Voxmere — Prototype'

// A step that cannot go on: its message ends the test, without a stack trace.
class StepFailed extends Error {}

// The id of the visible window with exactly this title, waited for as long as one test step may take.
function findWindow(title) {
  try {
    return execFileSync(xdotool, ['search', '--sync', '--onlyvisible', '--name', `^${title}$`],
      { encoding: 'utf8', timeout: stepTimeoutMs }).trim().split('\n')[0]
  } catch {
    throw new StepFailed(`no visible window titled "${title}" within ${stepTimeoutMs / 1000} s`)
  }
}

const workDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-voxmere-play-'))
const programDir = path.join(workDir, 'program')
const dataDir = path.join(workDir, 'data')
const gameDataDir = path.join(workDir, 'local')
await fs.mkdir(programDir)
const harnessProgram = path.join(programDir, 'orvane-web-harness')
await fs.copyFile(harnessBuilt, harnessProgram)
await fs.copyFile(voxmereBuilt, path.join(programDir, 'voxmere'))
await fs.chmod(harnessProgram, 0o755)
await fs.chmod(path.join(programDir, 'voxmere'), 0o755)
await fs.mkdir(screenshotDir, { recursive: true })

const versionService = await serveVersionManifest()
// The game keeps its garden under LOCALAPPDATA, which it inherits from the launcher.
const harness = startHarness(harnessProgram, ['--data', dataDir],
  { ...versionService.environment, LOCALAPPDATA: gameDataDir })
let browser
let gamePid
let exitCode
let failedStep
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
  page.setDefaultTimeout(stepTimeoutMs)
  await openSection(page, address, 'Voxmere')
  assert.deepEqual(await page.evaluate(() => window.__ORVANE__.invoke('voxmere_games', {})), { tarrow: false, prototype: true })
  const play = page.getByRole('button', { name: 'Voxmere · Prototype' })
  await play.waitFor()
  assert.equal(await play.isDisabled(), false)
  await page.screenshot({ path: path.join(screenshotDir, 'voxmere-play-page.png') })
  await play.click()

  // The game's own window on this display.
  const found = findWindow(gameTitle)
  gamePid = Number(execFileSync(xdotool, ['getwindowpid', found], { encoding: 'utf8' }).trim())
  assert.ok(gamePid > 0)
  // Taken again until the first frame is on screen (a new window is black until then).
  const shot = path.join(screenshotDir, 'voxmere-play-game.png')
  const convert = path.join(path.dirname(importProgram), 'convert')
  const giveUp = Date.now() + 60_000
  do {
    execFileSync(importProgram, ['-window', found, shot])
  } while (execFileSync(convert, [shot, '-format', '%[max]', 'info:'], { encoding: 'utf8' }).trim() === '0' &&
    Date.now() < giveUp)
  console.log(`game window screenshot: ${shot}`)
  // The game opens its window before it takes the lock, so the lock is looked for once a frame is drawn.
  await fs.access(path.join(gameDataDir, 'Voxmere', 'world.lock'))

  // A second press while it runs is refused.
  const again = await page.evaluate(() => window.__ORVANE__.invoke('voxmere_play', { edition: 'prototype' }).then(
    () => 'started', (failure) => JSON.stringify(failure)))
  assert.match(again, /voxmere_running/)
} catch (failure) {
  if (!(failure instanceof StepFailed)) throw failure
  failedStep = failure.message
} finally {
  if (gamePid) process.kill(gamePid, 'SIGTERM')
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(workDir, { recursive: true, force: true })
}
if (failedStep) {
  console.error(`voxmere play: ${failedStep}`)
  process.exit(1)
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('voxmere play on the harness: all checks passed')
