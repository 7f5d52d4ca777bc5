// Browser test of the Settings view's launcher update section on the web test harness, against the real command
// layer and a loopback release feed whose installer is signed by a key made for this run: the check, the download
// shown part-way (the installer held back until the page has drawn the bar) and then verified, the install
// declined in its message box, then accepted: the installer runs and the harness ends with 0 as the launcher
// would. A second start, running the new version, lists the attempt as installed. Screenshots go to the output
// folder for a person to look at.
//   node settings_update.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { generateKeyPairSync, sign } from 'node:crypto'
import { constants as fsConstants } from 'node:fs'
import fs from 'node:fs/promises'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, startHarness, stepTimeoutMs, writeEndpointsFile } from './harness_session.mjs'
import { openSection, queueDialogAnswers } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const kib = 1024
const installerSize = 640 * kib
const sentBeforeHold = 256 * kib

function gate() {
  let open
  const opened = new Promise((resolve) => {
    open = resolve
  })
  return { opened, open }
}

// A shell-script installer that writes its word into `marker`, padded with a comment to a size that shows a bar.
// The write waits for a reader of the FIFO; the installer gives up after a minute, so a test that never reads (one
// ended by its time limit) leaves no installer behind.
function makeInstaller(marker) {
  const script = Buffer.from(`#!/bin/sh\ntimeout 60 sh -c "echo installed > '${marker}'"\nexit 0\n`)
  return Buffer.concat([script, Buffer.from(`#${'x'.repeat(installerSize - script.length - 2)}\n`)])
}

// The release feed and the installer on one loopback port (the version manifest too, so the boot stays local).
// The installer's first bytes go out at once, the rest when `release()` is called.
async function serveReleases(installer, signature) {
  const held = gate()
  const requested = gate()
  let base
  const server = http.createServer(async (request, response) => {
    if (request.url === '/stable.json' || request.url === '/experimental.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify({ version: '2.0.0', url: `${base}/installer/orvane-2.0.0.AppImage`, signature }))
    } else if (request.url === '/installer/orvane-2.0.0.AppImage') {
      response.writeHead(200, { 'Content-Length': installer.length })
      response.write(installer.subarray(0, sentBeforeHold))
      requested.open()
      await held.opened
      response.end(installer.subarray(sentBeforeHold))
    } else if (request.url === '/mc/game/version_manifest_v2.json') {
      response.writeHead(200, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify({ latest: { release: '1.21.4', snapshot: '1.21.4' }, versions: [] }))
    } else {
      response.writeHead(404).end()
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  base = `http://127.0.0.1:${server.address().port}`
  const endpoints = await writeEndpointsFile({ vendor_meta: base, release_feed: base })
  return {
    environment: endpoints.environment,
    requested: requested.opened,
    release: held.open,
    async close() {
      held.open()
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
      await endpoints.remove()
    },
  }
}

const section = (page) => page.locator('.update-status')
const checkLine = (page) => section(page).locator('[data-testid="update-check"]')
const transfer = (page) => section(page).locator('[data-testid="update-transfer"]')
const button = (page, name) => section(page).getByRole('button', { name, exact: true })
const history = (page) => section(page).locator('details.history')

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function withPage(harness, run) {
  const address = await harness.address
  const browser = await launchChromium(uiDir, chromiumProgram)
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } })
    page.setDefaultTimeout(stepTimeoutMs)
    try {
      await openSection(page, address, 'Settings')
      await run(page)
    } catch (failure) {
      await screenshot(page, 'failure').catch(() => {})
      throw failure
    }
  } finally {
    await browser.close()
  }
}

async function checkAndDownload(page, service) {
  await button(page, 'Check for updates').click()
  await checkLine(page).filter({ hasText: 'Version 2.0.0 is available on the stable channel.' }).waitFor()
  await button(page, 'Download 2.0.0').click()
  await service.requested
  const bar = transfer(page).getByRole('progressbar', { name: 'Launcher update download' })
  await page.waitForFunction(
    () => Number(document.querySelector('[data-testid="update-transfer"] [role="progressbar"]')?.getAttribute('aria-valuenow')) > 0,
  )
  const percent = Number(await bar.getAttribute('aria-valuenow'))
  assert.ok(percent > 0 && percent <= Math.ceil((sentBeforeHold / installerSize) * 100), `part-way, not ${percent}%`)
  assert.match(await transfer(page).innerText(), /^Downloading 2\.0\.0 · \S+ \S+ of \S+ \S+/)
  await history(page).locator('summary').click()
  await screenshot(page, 'settings-update-downloading')
  service.release()
  await transfer(page).filter({ hasText: 'Version 2.0.0 · stable · signature verified' }).waitFor()
  await button(page, 'Install 2.0.0').waitFor()
}

async function declineThenAccept(page, harness) {
  await queueDialogAnswers(page, [1])
  await button(page, 'Install 2.0.0').click()
  // Declined: the install button comes back, nothing is recorded.
  await page.waitForFunction(() => [...document.querySelectorAll('.update-status button')].every((b) => !b.disabled))
  assert.deepEqual(await page.evaluate(() => window.__ORVANE__.invoke('update_history', {})), [])
  await history(page).getByText('No installations recorded.').waitFor()
  await screenshot(page, 'settings-update-ready')
  await queueDialogAnswers(page, [0])
  await button(page, 'Install 2.0.0').click()
  assert.equal(await harness.exited, 0, 'the launcher ends with 0 once the installer has started')
}

async function checkInstalledAfterRestart(page, dataDir) {
  await history(page).locator('summary').click()
  const entry = history(page).locator('.history-list li')
  await entry.first().waitFor()
  assert.equal(await entry.count(), 1)
  assert.match(await entry.innerText(), /1\.0\.0 → 2\.0\.0 \(stable\) · Installed$/)
  const [row] = await page.evaluate(() => window.__ORVANE__.invoke('update_history', {}))
  assert.match(row.at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$/)
  assert.equal(row.outcome, 'installed')
  const saved = path.join(dataDir, 'OrvaneLauncher/backups/launcher-installers/Orvane-Launcher-2.0.0.AppImage')
  assert.equal((await fs.stat(saved)).mode & 0o777, 0o700)
  assert.equal((await fs.stat(path.dirname(saved))).mode & 0o777, 0o700)
  await screenshot(page, 'settings-update-history')
}

// An installer that started but was never read from waits on the FIFO: a reader that comes and goes lets it end.
async function releaseInstaller(marker) {
  const reader = await fs.open(marker, fsConstants.O_RDONLY | fsConstants.O_NONBLOCK).catch(() => null)
  await reader?.close()
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-update-'))
// The installer reports through a FIFO: reading it waits exactly until the installer has run.
const marker = path.join(dataDir, 'installer-ran')
execFileSync('mkfifo', [marker])
const { publicKey, privateKey } = generateKeyPairSync('ed25519')
const publicKeyText = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url').toString('base64')
const installer = makeInstaller(marker)
const service = await serveReleases(installer, sign(null, installer, privateKey).toString('base64'))
const harnessArgs = (version) => ['--data', dataDir, '--update-public-key', publicKeyText, '--launcher-version', version]
let running
try {
  running = startHarness(harnessProgram, harnessArgs('1.0.0'), service.environment)
  const first = running
  await withPage(first, async (page) => {
    const problems = []
    page.on('pageerror', (error) => problems.push(String(error)))
    await checkAndDownload(page, service)
    assert.deepEqual(problems, [])
    await declineThenAccept(page, first)
  })
  running = null
  assert.equal(await fs.readFile(marker, 'utf8'), 'installed\n')

  running = startHarness(harnessProgram, harnessArgs('2.0.0'), service.environment)
  await withPage(running, (page) => checkInstalledAfterRestart(page, dataDir))
  assert.equal(await running.stop(), 0, 'the harness ends cleanly')
  running = null
} finally {
  await running?.stop()
  await service.close()
  await releaseInstaller(marker)
  await fs.rm(dataDir, { recursive: true, force: true })
}
console.log(`settings update on the harness: all checks passed; screenshots in ${outputDir}`)
