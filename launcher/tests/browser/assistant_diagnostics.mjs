// Browser test of the diagnostics on the Assistant page, on the web test harness against the real command layer: a
// pasted crash report analysed with its findings and evidence, a server log chosen through the harness's queued
// open dialog, and a compressed file refused with a readable error. Screenshots go to the output folder.
//   node assistant_diagnostics.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { gzipSync } from 'node:zlib'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { dismissToasts, openSection, queueDialogAnswers } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)

const crashReport = [
  '---- Minecraft Crash Report ----',
  '// Who set us up the TNT?',
  '',
  'Description: Unexpected error',
  '',
  'java.lang.OutOfMemoryError: Java heap space',
  '\tat java.util.Arrays.copyOf(Arrays.java:3512)',
  '\tat net.minecraft.client.Main.main(Main.java:12)',
  'Suspected Mods: Sodium (sodium), Lithium (lithium)',
  '-- System Details --',
  '\tMinecraft Version: 1.20.1',
  '\tJava Version: 17.0.9, Eclipse Adoptium',
  '\tMod List:',
  '\t\tsodium-0.5.3.jar |Sodium |sodium |0.5.3',
  '\t\tlithium-0.11.2.jar |Lithium |lithium |0.11.2',
  '',
].join('\n')

const serverLog = [
  '[12:00:01] [Server thread/INFO]: Starting minecraft server version 1.20.4',
  '[12:00:02] [Server thread/WARN]: **** FAILED TO BIND TO PORT!',
  '[12:00:02] [Server thread/WARN]: The exception was: java.net.BindException: Address already in use',
  '[12:05:00] [Server thread/WARN]: Can\'t keep up! Is the server overloaded? Running 2043ms or 40 ticks behind',
  '',
].join('\n')

const result = (page) => page.locator('.diagnostics-result')
const finding = (page, code) => page.locator(`.diagnostics-finding[data-code="${code}"]`)
const codes = (page) =>
  page.locator('.diagnostics-finding').evaluateAll((cards) => cards.map((card) => card.dataset.code))

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function checkPastedReport(page) {
  await page.locator('textarea[name="pasted"]').fill(crashReport)
  await page.locator('button[name="analyse"]').click()
  await result(page).locator('.card-title', { hasText: 'The game ran out of memory' }).waitFor()
  assert.equal(
    await result(page).locator('.card-title').innerText(),
    'The game ran out of memory Blamed mods: Sodium (sodium), Lithium (lithium).',
  )
  assert.equal(await result(page).locator('.badge').innerText(), 'Crash report')
  assert.equal(
    await result(page).locator('.diagnostics-facts').innerText(),
    '15 lines · Minecraft 1.20.1 · Java 17.0.9, Eclipse Adoptium · 2 mods listed',
  )
  assert.deepEqual(await codes(page), ['OUT_OF_MEMORY'])
  const memory = finding(page, 'OUT_OF_MEMORY')
  assert.equal(await memory.locator('.badge').innerText(), 'Critical')
  await memory.locator('summary').click()
  assert.equal(
    await memory.locator('pre').innerText(),
    '6: java.lang.OutOfMemoryError: Java heap space\n' +
      '7: \tat java.util.Arrays.copyOf(Arrays.java:3512)\n' +
      '8: \tat net.minecraft.client.Main.main(Main.java:12)',
  )
  await screenshot(page, 'assistant-diagnostics-crash-report')
}

async function checkChosenServerLog(page, folder) {
  const file = path.join(folder, 'latest.log')
  await fs.writeFile(file, serverLog)
  assert.deepEqual(await queueDialogAnswers(page, [file]), { ok: true, value: null })
  await page.locator('button[name="chooseFile"]').click()
  await result(page).locator('.badge', { hasText: 'Server log' }).waitFor()
  // Critical before warning, each with its first matching line.
  assert.deepEqual(await codes(page), ['PORT_IN_USE', 'SERVER_TICK_LAG'])
  assert.equal(await result(page).locator('.card-title').innerText(), 'The server port is already in use')
  await finding(page, 'PORT_IN_USE').locator('summary').click()
  assert.match(await finding(page, 'PORT_IN_USE').locator('pre').innerText(), /^2: \[12:00:02\] \[Server thread\/WARN\]: \*\*\*\* FAILED TO BIND TO PORT!\n3: /)
  assert.equal(await finding(page, 'SERVER_TICK_LAG').locator('.badge').innerText(), 'Warning')
  await screenshot(page, 'assistant-diagnostics-server-log')
}

async function checkCompressedFile(page, folder) {
  const file = path.join(folder, 'crash.txt.gz')
  await fs.writeFile(file, gzipSync(crashReport))
  assert.deepEqual(await queueDialogAnswers(page, [file]), { ok: true, value: null })
  await page.locator('button[name="chooseFile"]').click()
  const toast = page.locator('.toast-error', { hasText: 'gzip-compressed' })
  await toast.waitFor()
  assert.equal(
    await toast.locator('.toast-message').innerText(),
    `i/o error at ${file}: the file is gzip-compressed; unpack it first and choose the log inside`,
  )
  // The earlier result stays.
  assert.deepEqual(await codes(page), ['PORT_IN_USE', 'SERVER_TICK_LAG'])
  await dismissToasts(page)
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-diagnostics-'))
const logFolder = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-diagnostics-logs-'))
await fs.mkdir(outputDir, { recursive: true })
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, ['--data', dataDir], versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  // The diagnostics need no model: the page asks only for the model's status and the assistant's lists, never for
  // an answer.
  const modelCalls = []
  page.on('request', (request) => {
    if (request.url().endsWith('/__orvane/invoke') && /"ai_chat"/.test(request.postData() ?? '')) modelCalls.push(request.postData())
  })
  await openSection(page, address, 'AI Assistant', 'Assistant')
  await page.locator('button[name="tabDiagnostics"]').click()
  await checkPastedReport(page)
  await checkChosenServerLog(page, logFolder)
  await checkCompressedFile(page, logFolder)
  assert.deepEqual(modelCalls, [])
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
  await fs.rm(logFolder, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('assistant diagnostics on the harness: all checks passed')
