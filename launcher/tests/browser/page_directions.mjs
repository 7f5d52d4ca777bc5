// Browser test of right-to-left reading, on the web test harness: with an instance, a server, the version list and
// catalogue hits to show, every view of the sidebar is drawn in Arabic and searched for a left-to-right run (a value
// with its unit, a version, a path, a file name, Latin words and digits joined by blanks) whose characters are not
// drawn in their written order: "4096 MB" drawn as "MB 4096", "mods/" as "/mods", ".mrpack" as "mrpack.", and for a
// sentence mark drawn on the wrong side of the run it follows. The launcher's own window draws with WebKitGTK, which
// window_directions.mjs checks.
// Screenshots of each view go to the output folder.
//   node page_directions.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import path from 'node:path'
import { drawnOrderFaults } from './drawn_order.mjs'
import {
  closedPortRoot, everyServiceAt, openTrackedPage, runBrowserTest, serveCatalogue, serveVersionManifest,
} from './harness_session.mjs'
import { dismissToasts } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)

// What each view shows once its own loads are in, by its English label; a view not named here is drawn at once.
const drawnOnceLoaded = {
  Home: '[data-testid="java"] .badge',
  Minecraft: '[data-testid="version-list"] .list-row',
  Instances: 'article[data-testid="instance-card"]',
  Mods: '[data-testid="hit"]',
  Modpacks: '[data-testid="hit"]',
  Servers: 'article[data-testid^="server-"]',
  Settings: '.ai-status',
}

const catalogue = await serveCatalogue()
const versionService = await serveVersionManifest({ ...everyServiceAt(await closedPortRoot()), modrinth: catalogue.root })
const endpoints = {
  environment: versionService.environment,
  async remove() {
    await versionService.close()
    await catalogue.close()
  },
}
await runBrowserTest({ harnessProgram, uiDir, chromiumProgram, outputDir, endpoints }, async (browser, address) => {
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  await page.evaluate(async () => {
    await window.__ORVANE__.invoke('instance_create',
      { name: 'Desert World', mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null, memoryMb: 4096 })
    await window.__ORVANE__.invoke('server_create',
      { name: 'Oasis', software: 'paper', mcVersion: '1.21.4', port: 25565, memoryMb: 4096 })
  })
  // The page lists them from its next start.
  await page.reload()
  await page.locator('.boot').waitFor({ state: 'detached' })
  const buttons = page.locator('nav[aria-label="Launcher"] button.nav-button')
  const labels = await buttons.evaluateAll((list) => list.map((button) => button.getAttribute('aria-label')))

  await page.locator('header.topbar select').selectOption('ar')
  await page.waitForFunction(() => document.documentElement.dir === 'rtl')

  // The search itself: a value and its unit joined after Arabic text are drawn reversed, and it says so.
  await page.locator('main').evaluate((main) => {
    const probe = document.createElement('p')
    probe.className = 'direction-probe'
    probe.textContent = 'المنفذ 25565 · 4096 MB'
    main.prepend(probe)
  })
  assert.deepEqual((await page.evaluate(drawnOrderFaults)).reversedRuns, ['"4096 MB" in "المنفذ 25565 · 4096 MB"'])
  await page.locator('main .direction-probe').evaluate((probe) => probe.remove())

  const found = []
  for (const [index, label] of labels.entries()) {
    await buttons.nth(index).click()
    await page.locator('main section.view').waitFor()
    await page.locator(`main ${drawnOnceLoaded[label] ?? 'section.view'}`).first().waitFor()
    if ((await page.locator('.toast').count()) > 0) await dismissToasts(page)
    await page.screenshot({ path: path.join(outputDir, `ar-${label.toLowerCase().replace(/\W+/g, '-')}.png`), fullPage: true })
    const { reversedRuns, misplacedMarks } = await page.evaluate(drawnOrderFaults)
    for (const fault of [...reversedRuns, ...misplacedMarks]) found.push(`${label}: ${fault}`)
  }
  assert.deepEqual(found, [], 'every left-to-right run is drawn in its own order, and a sentence ends on its own side')
  assert.deepEqual(problems, [])
})
console.log(`the page in Arabic keeps every left-to-right run in order: all checks passed; screenshots in ${outputDir}`)
