// Browser test of the launcher's shell and views on the web test harness, against the real command layer: the
// boot, the navigation, the themes, the narrow layout, the Settings view's save and refusal, the Downloads view's
// task list and the boot error screen. Screenshots of both themes go to the output folder for a person to look at.
//   node front_end_views.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <sqlite3> <output folder>
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { dismissToasts, navButton } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, sqliteProgram, outputDir] = process.argv.slice(2)
const wide = { width: 1280, height: 800 }

// Download tasks as the launcher records them; the running one has no total yet and the last one no label.
// The running task is not a version install: the boot marks one of those failed unless another process runs the
// same program, which in a test depends on what else runs beside it.
const plantedTasks = [
  ['t-running', 'java', 'Java 17 runtime', 'NULL', 1024, 'running', 'NULL'],
  ['t-done', 'java', 'Java 21 runtime', 52428800, 52428800, 'done', 'NULL'],
  ['t-failed', 'version', 'Minecraft 1.20.1 libraries', 2048, 512, 'failed', "'sha1 mismatch'"],
  ['t-unlabelled', 'asset', '', 'NULL', 0, 'queued', 'NULL'],
]

// Runs `body` with the page's address of a harness started with `args`; the harness must then end cleanly.
async function withHarness(args, body) {
  const harness = startHarness(harnessProgram, args, versionService.environment)
  let exitCode
  try {
    await body(await harness.address)
  } finally {
    exitCode = await harness.stop()
  }
  assert.equal(exitCode, 0, 'the harness ends cleanly')
}

// Lets the harness make its data folder once, then writes the tasks into its database while no harness runs.
async function plantDownloadTasks(dataDir) {
  await withHarness(['--data', dataDir], async () => {})
  const rows = plantedTasks.map(
    ([id, kind, label, total, done, status, error]) =>
      `('${id}', '${kind}', '${label}', 'https://example.invalid/${id}', '/tmp/${id}', ${total}, ${done}, ` +
      `'${status}', ${error}, '2026-12-01T10:00:00Z', '2026-12-01T10:05:00Z')`,
  )
  const sql =
    'INSERT INTO download_tasks (id, kind, label, url, dest, bytes_total, bytes_done, status, error, created_at, ' +
    `updated_at) VALUES ${rows.join(', ')};`
  execFileSync(sqliteProgram, [path.join(dataDir, 'OrvaneLauncher', 'db', 'orvane.db'), sql])
}

async function openPage(browser, address) {
  const { page, problems } = await openTrackedPage(browser, { viewport: wide })
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  return { page, problems }
}

const theme = (page) => page.evaluate(() => document.documentElement.dataset.theme)
const settingsOnDisk = (page) => page.evaluate(() => window.__ORVANE__.invoke('settings_get', {}))

async function showSection(page, label, title) {
  await navButton(page, label).click()
  await page.locator('h1.view-title', { hasText: title }).waitFor()
  assert.equal(await navButton(page, label).getAttribute('aria-current'), 'page')
}

async function checkBootAndNavigation(page) {
  await page.locator('h1.view-title').first().waitFor()
  assert.equal(await page.locator('[role="alert"]').count(), 0)
  assert.match(await page.locator('.brand').innerText(), /Launcher v1\.0\.0/)
  assert.equal(await navButton(page, 'Home').getAttribute('aria-current'), 'page')
  await showSection(page, 'Instances', 'Instances')
  await showSection(page, 'Settings', 'Settings')
  await showSection(page, 'Home', /./)
}

async function checkDownloads(page) {
  await showSection(page, 'Downloads', 'Downloads')
  const view = page.locator('section.view')
  await view.getByText('Active (2)').waitFor()
  for (const label of ['Java 17 runtime', 'Java 21 runtime', 'Minecraft 1.20.1 libraries', 't-unlabelled'])
    await view.getByText(label).first().waitFor()
  await view.getByText('sha1 mismatch').waitFor()
  await view.getByText('50 MB / 50 MB').waitFor()
  await view.getByText('2026-12-01 10:05:00').first().waitFor()
}

async function saveSettingsForm(page, changes) {
  await showSection(page, 'Settings', 'Settings')
  for (const [name, value] of Object.entries(changes)) {
    const field = page.locator(`[name="${name}"]`)
    if ((await field.evaluate((element) => element.tagName)) === 'SELECT') await field.selectOption(value)
    else await field.fill(value)
  }
  await page.getByRole('button', { name: 'Save settings' }).click()
}

async function checkSettingsRoundTrip(page) {
  await dismissToasts(page).catch(() => {})
  await saveSettingsForm(page, { offlineUsername: 'Tester_1', theme: 'light' })
  await page.locator('.toast-success', { hasText: 'Settings saved' }).waitFor()
  assert.equal(await theme(page), 'light')
  const saved = await settingsOnDisk(page)
  assert.equal(saved.offlineUsername, 'Tester_1')
  assert.equal(saved.theme, 'light')

  await page.reload()
  await page.locator('.boot').waitFor({ state: 'detached' })
  assert.equal(await theme(page), 'light')
  await showSection(page, 'Settings', 'Settings')
  assert.equal(await page.locator('[name="offlineUsername"]').inputValue(), 'Tester_1')
  assert.match(await page.locator('.account').innerText(), /Tester_1/)
}

async function checkEmptiedNumberIsRefused(page) {
  const before = await settingsOnDisk(page)
  await saveSettingsForm(page, { defaultMemoryMb: '', offlineUsername: 'Not_saved' })
  // Opening the view may raise toasts of its own loads; the refusal is the one naming the record.
  const toast = page.locator('.toast-error', { hasText: 'settings_save' })
  await toast.waitFor()
  assert.equal(
    await toast.innerText(),
    'invalid args `settings` for command `settings_save`: invalid type: string "", expected u32',
  )
  assert.equal(await page.locator('.toast-success').count(), 0)
  assert.deepEqual(await settingsOnDisk(page), before, 'a refused record saves nothing')
  assert.equal(await page.locator('[name="offlineUsername"]').inputValue(), 'Not_saved', 'the form keeps the entry')
}

async function checkSystemTheme(page) {
  await page.emulateMedia({ colorScheme: 'light' })
  await saveSettingsForm(page, { defaultMemoryMb: '2048', offlineUsername: 'Tester_1', theme: 'system' })
  await page.locator('.toast-success', { hasText: 'Settings saved' }).waitFor()
  assert.equal(await theme(page), 'light')
  // The preference is read when the settings change, not watched; a new page load reads it again.
  await page.emulateMedia({ colorScheme: 'dark' })
  assert.equal(await theme(page), 'light')
  await page.reload()
  await page.locator('.boot').waitFor({ state: 'detached' })
  assert.equal(await theme(page), 'dark')
}

async function screenshot(page, name) {
  await dismissToasts(page).catch(() => {})
  await page.screenshot({ path: path.join(outputDir, `${name}.png`) })
}

async function checkThemesAndLayout(page) {
  for (const choice of ['dark', 'light']) {
    await saveSettingsForm(page, { theme: choice })
    await page.locator('.toast-success', { hasText: 'Settings saved' }).waitFor()
    assert.equal(await theme(page), choice)
    const colours = await page.evaluate(() => {
      const style = getComputedStyle(document.documentElement)
      return { page: style.getPropertyValue('--page').trim(), scheme: style.colorScheme }
    })
    assert.deepEqual(colours, choice === 'dark' ? { page: '#101a1e', scheme: 'dark' } : { page: '#edf4f1', scheme: 'light' })
    await showSection(page, 'Home', /./)
    await screenshot(page, `home-${choice}`)
    await showSection(page, 'Settings', 'Settings')
    await screenshot(page, `settings-${choice}`)
  }

  const sidebarWidth = async () => (await page.locator('aside.sidebar').boundingBox()).width
  assert.ok((await sidebarWidth()) > 200)
  await page.setViewportSize({ width: 860, height: 700 })
  assert.ok((await sidebarWidth()) < 100, 'below 1024 pixels the sidebar narrows')
  assert.equal(await page.locator('.nav-label').first().isVisible(), false, 'the narrow sidebar shows icons only')
  assert.equal(await page.locator('.account-text').isVisible(), false, 'the account footer keeps only its dot')
  assert.equal(await page.locator('.account-dot').isVisible(), true)
  await navButton(page, 'Downloads').click()
  await page.locator('h1.view-title', { hasText: 'Downloads' }).waitFor()
  await screenshot(page, 'narrow-light')
  await page.setViewportSize(wide)
}

// The choice is the page's own: it survives a reload and a right-to-left one turns the layout around.
async function checkLanguageChoice(page) {
  const select = page.locator('header select[aria-label="Language"]')
  await select.selectOption('ar')
  const pageLanguage = () => page.evaluate(() => [document.documentElement.lang, document.documentElement.dir])
  // A language applies once its tables have been loaded.
  const applied = (code) => page.waitForFunction((wanted) => document.documentElement.lang === wanted, code)
  await applied('ar')
  assert.deepEqual(await pageLanguage(), ['ar', 'rtl'])
  await page.reload()
  // The page mounts once the stored language's tables have arrived, which may be after the load event.
  await page.locator('aside.sidebar').waitFor()
  await page.locator('.boot').waitFor({ state: 'detached' })
  assert.deepEqual(await pageLanguage(), ['ar', 'rtl'])
  const sidebar = await page.locator('aside.sidebar').boundingBox()
  assert.ok(sidebar.x > wide.width / 2, 'the sidebar moves to the right in a right-to-left language')
  await screenshot(page, 'home-rtl')
  await page.locator('header select').first().selectOption('en')
  await applied('en')
  assert.deepEqual(await pageLanguage(), ['en', 'ltr'])
}

async function checkBootError(browser) {
  await withHarness(['--fail-command', 'system_info'], async (address) => {
    const { page, problems } = await openPage(browser, address)
    const alert = page.locator('[role="alert"]')
    await alert.waitFor()
    assert.match(await alert.innerText(), /Orvane Launcher could not start\.\s+system_info failed: the harness was told to fail it/)
    assert.equal(await page.locator('section.view').count(), 0, 'no view is shown')
    assert.equal(await page.locator('aside.sidebar nav button').count(), 11, 'the sidebar stays')
    await screenshot(page, 'boot-error')
    assert.deepEqual(problems, [])
    await page.close()
  })
}

// Only this run's pictures: a failure picture from an earlier run must not linger.
await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-views-'))
const versionService = await serveVersionManifest()
let browser
try {
  browser = await launchChromium(uiDir, chromiumProgram)
  await plantDownloadTasks(dataDir)
  await withHarness(['--data', dataDir], async (address) => {
    const { page, problems } = await openPage(browser, address)
    try {
      await checkBootAndNavigation(page)
      await checkSettingsRoundTrip(page)
      await checkEmptiedNumberIsRefused(page)
      await checkSystemTheme(page)
      await checkThemesAndLayout(page)
      await checkLanguageChoice(page)
      await checkDownloads(page)
    } catch (failure) {
      await page.screenshot({ path: path.join(outputDir, 'failure.png') }).catch(() => {})
      throw failure
    }
    assert.deepEqual(problems, [])
  })
  await checkBootError(browser)
} finally {
  await browser?.close()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
console.log(`front end views on the harness: all checks passed; screenshots in ${outputDir}`)
