// Browser test of the Bedrock page on the web test harness, against the real command layer: first without the
// Windows system path (only the notice and the server guide), then with a stand-in SystemRoot whose PowerShell
// reports the app, and Bedrock folders under APPDATA: worlds and packs listed, a folder opened, a file imported
// through a queued dialog answer, the app launched. Leaves screenshots of both states.
//   node bedrock_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <screenshot folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { openSection } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, screenshotDir] = process.argv.slice(2)

const queueDialogAnswers = (page, answers) =>
  page.evaluate(async (body) => {
    const response = await fetch(new URL('__orvane/dialog-answers', document.baseURI), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body,
    })
    return response.json()
  }, JSON.stringify(answers))

// Every action has ended once no button is disabled.
const actionsIdle = (page) =>
  page.waitForFunction(() => [...document.querySelectorAll('main button, section.view button')].every((button) => !button.disabled))

async function writeProgram(file, body) {
  await fs.mkdir(path.dirname(file), { recursive: true })
  await fs.writeFile(file, `#!/bin/sh\n${body}\n`, { mode: 0o700 })
}

// A stand-in Windows: PowerShell names the app, Explorer notes what it was asked to start; one world and one pack.
async function plantWindows(root) {
  const systemRoot = path.join(root, 'Windows')
  await writeProgram(path.join(systemRoot, 'System32/WindowsPowerShell/v1.0/powershell.exe'),
    "printf 'Microsoft.MinecraftUWP_8wekyb3d8bbwe!App\\r\\n'")
  await writeProgram(path.join(systemRoot, 'explorer.exe'), `printf '%s' "$1" > '${path.join(root, 'explorer-started')}'`)
  const mojang = path.join(root, 'Roaming/Minecraft Bedrock/Users/1234/games/com.mojang')
  await fs.mkdir(path.join(mojang, 'minecraftWorlds/a1'), { recursive: true })
  await fs.writeFile(path.join(mojang, 'minecraftWorlds/a1/level.dat'), 'level')
  await fs.writeFile(path.join(mojang, 'minecraftWorlds/a1/levelname.txt'), '\ufeffRiver Hills\n')
  await fs.mkdir(path.join(mojang, 'resource_packs'))
  await fs.writeFile(path.join(root, 'WORLD.MCWORLD'), 'PK')
  return {
    environment: { SystemRoot: systemRoot, APPDATA: path.join(root, 'Roaming'), LOCALAPPDATA: path.join(root, 'Local') },
    world: path.join(mojang, 'minecraftWorlds/a1'),
    file: path.join(root, 'WORLD.MCWORLD'),
  }
}

async function withPage(environment, check) {
  const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-bedrock-data-'))
  const versionService = await serveVersionManifest()
  const harness = startHarness(harnessProgram, ['--data', dataDir], { ...versionService.environment, ...environment })
  let browser
  let exitCode
  try {
    const address = await harness.address
    browser = await launchChromium(uiDir, chromiumProgram)
    const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 900 } })
    await openSection(page, address, 'Bedrock')
    await check(page)
    assert.deepEqual(problems, [])
  } finally {
    await browser?.close()
    exitCode = await harness.stop()
    await versionService.close()
    await fs.rm(dataDir, { recursive: true, force: true })
  }
  assert.equal(exitCode, 0, 'the harness ends cleanly')
}

await fs.mkdir(screenshotDir, { recursive: true })
const root = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-bedrock-'))
try {
  // No SystemRoot, as on any Linux desktop; folders would still be listed, but the page shows only the notice.
  await withPage({ SystemRoot: '', APPDATA: '', LOCALAPPDATA: '' }, async (page) => {
    await page.getByText('Bedrock client integration is available on Windows only.').waitFor()
    await page.getByRole('button', { name: 'Open server guide' }).waitFor()
    assert.equal(await page.getByRole('button', { name: 'Launch Bedrock' }).count(), 0)
    assert.equal(await page.getByRole('button', { name: 'Open world or pack file' }).count(), 0)
    assert.equal(await page.getByText('Local worlds').count(), 0)
    await page.screenshot({ path: path.join(screenshotDir, 'bedrock-unsupported.png'), fullPage: true })
  })

  const windows = await plantWindows(root)
  await withPage(windows.environment, async (page) => {
    await page.getByText('Installed for the current Windows user.').waitFor()
    await page.getByText('Local worlds (1)').waitFor()
    await page.getByText('Pack folders (1)').waitFor()
    await page.getByText('River Hills').waitFor()
    await page.getByText(windows.world, { exact: true }).waitFor()

    await page.getByRole('button', { name: 'Open folder for River Hills' }).click()
    await actionsIdle(page)
    assert.equal(await page.getByRole('alert').count(), 0)

    await queueDialogAnswers(page, [windows.file, path.join(root, 'Windows')])
    await page.getByRole('button', { name: 'Open world or pack file' }).click()
    await page.getByRole('status').getByText('File handed to Windows.', { exact: false }).waitFor()
    await page.getByRole('button', { name: 'Open world or pack file' }).click()
    await page.getByRole('alert').getByText('Select a regular .mcworld, .mcpack or .mcaddon file.').waitFor()
    await page.screenshot({ path: path.join(screenshotDir, 'bedrock-installed.png'), fullPage: true })

    await page.getByRole('button', { name: 'Launch Bedrock' }).click()
    await page.getByRole('alert').waitFor({ state: 'detached' })
    await actionsIdle(page)
    assert.equal(await page.getByRole('alert').count(), 0)
  })
} finally {
  await fs.rm(root, { recursive: true, force: true })
}
console.log('bedrock page on the harness: all checks passed')
