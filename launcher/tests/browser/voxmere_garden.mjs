// Browser test of the Voxmere page on the web test harness, against the real command layer: the play buttons in
// their "not installed" state (no game program lies beside the harness), then the garden edited with the mouse
// and the keys, each edit checked in the save file on disk. Leaves a screenshot of the garden canvas.
//   node voxmere_garden.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <screenshot folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { openSection } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, screenshotDir] = process.argv.slice(2)
const side = 17

const index = (x, z) => z * side + x

async function savedColumns(saveFile) {
  const saved = JSON.parse(await fs.readFile(saveFile, 'utf8'))
  assert.equal(saved.seed, 6173)
  return saved.columns
}

// Clicks inside the top face of tile (x, z), `height` blocks high, in the canvas as displayed: a little off its
// middle, which lies on the edges of the side faces of the neighbours in front.
async function clickTileTop(page, x, z, height) {
  const canvas = page.locator('canvas')
  const box = await canvas.boundingBox()
  const scale = box.width / 940
  const cx = 470 + (x - z) * 24 + 3
  const cy = 177 + (x + z) * 10 - height * 16 - 4
  await canvas.click({ position: { x: cx * scale, y: cy * scale } })
}

async function tileInfo(page) {
  return (await page.locator('[data-testid="tile-info"]').innerText()).trim()
}

async function checkGamesMissing(page) {
  await page.getByText('Use the setup program to install both editions.').waitFor()
  assert.equal(await page.getByRole('button', { name: 'Voxmere Tarrow' }).isDisabled(), true)
  assert.equal(await page.getByRole('button', { name: 'Voxmere · Prototype' }).isDisabled(), true)
  assert.deepEqual(await page.evaluate(() => window.__ORVANE__.invoke('voxmere_games', {})), { tarrow: false, prototype: false })
}

async function checkMouseEdit(page, saveFile, start) {
  await assert.rejects(fs.access(saveFile), 'loading alone writes no save')
  const centre = start[index(8, 8)]
  await clickTileTop(page, 8, 8, centre.length)
  await page.getByText('Saved locally').waitFor()
  assert.equal(await tileInfo(page), `Tile 9, 9 · ${centre.length + 1}/10 blocks · Clay`)
  const columns = await savedColumns(saveFile)
  assert.deepEqual(columns[index(8, 8)], [...centre, 'clay'])

  // The remove tool on a lone corner block: refused, and the file stays as it was.
  const before = await fs.readFile(saveFile, 'utf8')
  await page.getByRole('button', { name: 'Remove', exact: true }).click()
  await clickTileTop(page, 0, 16, 1)
  await page.getByRole('alert').getByText('The foundation stays in place.').waitFor()
  assert.equal(await tileInfo(page), 'Tile 1, 17 · 1/10 blocks · Sand')
  assert.equal(await fs.readFile(saveFile, 'utf8'), before)
}

async function checkKeyEdit(page, saveFile, start) {
  const canvas = page.locator('canvas')
  await canvas.focus()
  // From (0, 16): three steps up and right, then one step along x, lands on (4, 13).
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'd']) await canvas.press(key)
  const column = start[index(4, 13)]
  assert.equal(await tileInfo(page), `Tile 5, 14 · ${column.length}/10 blocks · ${column.length === 1 ? 'Sand' : 'Moss'}`)
  await page.getByRole('button', { name: 'Bloom' }).click()
  await canvas.press('Enter')
  await page.waitForFunction(
    (expected) => document.querySelector('[data-testid="tile-info"]')?.textContent?.trim() === expected,
    `Tile 5, 14 · ${column.length + 1}/10 blocks · Bloom`,
  )
  assert.deepEqual((await savedColumns(saveFile))[index(4, 13)], [...column, 'bloom'])

  await page.getByRole('button', { name: 'Remove', exact: true }).click()
  await canvas.press('Space')
  await page.waitForFunction(
    (expected) => document.querySelector('[data-testid="tile-info"]')?.textContent?.trim() === expected,
    `Tile 5, 14 · ${column.length}/10 blocks · ${column.length === 1 ? 'Sand' : 'Moss'}`,
  )
  const columns = await savedColumns(saveFile)
  assert.deepEqual(columns[index(4, 13)], column)
  assert.equal(columns[index(8, 8)].at(-1), 'clay', 'the earlier edit stays')
}

async function checkCanvasPainted(page) {
  // The sky's top colour in a corner and a block face at the centre column.
  const pixels = await page.locator('canvas').evaluate((canvas) => {
    const context = canvas.getContext('2d')
    return [Array.from(context.getImageData(2, 2, 1, 1).data), Array.from(context.getImageData(470, 200, 1, 1).data)]
  })
  assert.deepEqual(pixels[0], [0x16, 0x27, 0x3f, 255])
  assert.notDeepEqual(pixels[1].slice(0, 3), pixels[0].slice(0, 3), 'the garden is drawn over the sky')
  const file = path.join(screenshotDir, 'voxmere-garden.png')
  await page.locator('canvas').screenshot({ path: file })
  console.log(`garden canvas screenshot: ${file}`)
  await page.screenshot({ path: path.join(screenshotDir, 'voxmere-page.png'), fullPage: true })
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-voxmere-'))
const saveFile = path.join(dataDir, 'OrvaneLauncher', 'voxmere-garden.json')
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, ['--data', dataDir], versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 900 } })
  await openSection(page, address, 'Voxmere')
  await checkGamesMissing(page)
  await fs.mkdir(screenshotDir, { recursive: true })
  await page.screenshot({ path: path.join(screenshotDir, 'voxmere-games.png') })

  const start = (await page.evaluate(() => window.__ORVANE__.invoke('voxmere_load', {}))).world.columns
  await page.getByRole('button', { name: 'Garden preview' }).click()
  await page.locator('canvas').waitFor()
  assert.equal(await tileInfo(page), `Tile 9, 9 · ${start[index(8, 8)].length}/10 blocks · Moss`)
  await checkMouseEdit(page, saveFile, start)
  await checkKeyEdit(page, saveFile, start)
  await checkCanvasPainted(page)
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('voxmere garden on the harness: all checks passed')
