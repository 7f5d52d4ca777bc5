// Browser test of right-to-left reading, on the web test harness: with an instance, a server, the version list and
// catalogue hits to show, every view of the sidebar is drawn in Arabic and searched for a left-to-right run (a value
// with its unit, a version, a path, a file name, Latin words and digits joined by blanks) whose characters are not
// drawn in their written order: "4096 MB" drawn as "MB 4096", "mods/" as "/mods", ".mrpack" as "mrpack.".
// Screenshots of each view go to the output folder.
//   node page_directions.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import http from 'node:http'
import path from 'node:path'
import { closedPortRoot, everyServiceAt, openTrackedPage, runBrowserTest, serveVersionManifest } from './harness_session.mjs'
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

// Runs in the page: each left-to-right run of the main area whose characters are not drawn left to right, with the
// text it sits in. A run is a Latin word, number, version, path or file name (a full stop or colon that ends it ends
// a sentence, not the run), or several joined by single blanks; the text of one block (an element not drawn inline)
// is read as one, across its inline elements. Only characters on one line are compared.
function reversedRuns() {
  const word = String.raw`[./~]*[A-Za-z0-9](?:[A-Za-z0-9._%+/:~-]*[A-Za-z0-9%+/])?`
  const run = new RegExp(`${word}(?: ${word})*`, 'g')
  const blockOf = (element) => {
    let at = element
    while (at.parentElement && getComputedStyle(at).display === 'inline') at = at.parentElement
    return at
  }
  const pieces = []
  const walker = document.createTreeWalker(document.querySelector('main'), NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement
    if (element.closest('option, script, style, textarea') || element.getClientRects().length === 0) continue
    const block = blockOf(element)
    const last = pieces.at(-1)
    if (last?.block === block) last.nodes.push(node)
    else pieces.push({ block, nodes: [node] })
  }
  const range = document.createRange()
  const drawnAt = ([node, offset]) => {
    range.setStart(node, offset)
    range.setEnd(node, offset + 1)
    return range.getBoundingClientRect()
  }
  const reversed = []
  for (const { nodes } of pieces) {
    const characters = nodes.flatMap((node) => [...node.data].map((_, offset) => [node, offset]))
    const text = characters.map(([node, offset]) => node.data[offset]).join('')
    for (const match of text.matchAll(run)) {
      const boxes = characters.slice(match.index, match.index + match[0].length).map(drawnAt)
      const backwards = boxes.some((box, index) => {
        const before = boxes[index - 1]
        if (!before || box.width === 0 || before.width === 0) return false
        const sameLine = Math.abs(box.top - before.top) < box.height / 2
        return sameLine && box.left < before.left - 0.5
      })
      if (backwards) reversed.push(`"${match[0]}" in "${text.replace(/\s+/g, ' ').trim()}"`)
    }
  }
  return reversed
}

// A loopback catalogue whose every search finds one project of the asked kind.
async function serveCatalogue() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://catalogue')
    const kind = /project_type:(\w+)/.exec(url.searchParams.get('facets') ?? '')?.[1] ?? 'mod'
    const hit = {
      project_id: 'sodium', slug: 'sodium', title: 'Sodium', description: 'Sodium for the tests', project_type: kind,
      icon_url: null, downloads: 2_500_000, follows: 0, versions: ['1.21.4'], categories: ['optimization'],
      author: 'tester',
    }
    const found = url.pathname === '/v2/search'
    response.writeHead(found ? 200 : 404, { 'Content-Type': 'application/json' })
    response.end(found ? JSON.stringify({ hits: [hit], offset: 0, limit: 20, total_hits: 1 }) : '{}')
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { root: `http://127.0.0.1:${server.address().port}/v2`, close: () => new Promise((resolve) => server.close(resolve)) }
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
  assert.deepEqual(await page.evaluate(reversedRuns), ['"4096 MB" in "المنفذ 25565 · 4096 MB"'])
  await page.locator('main .direction-probe').evaluate((probe) => probe.remove())

  const found = []
  for (const [index, label] of labels.entries()) {
    await buttons.nth(index).click()
    await page.locator('main section.view').waitFor()
    await page.locator(`main ${drawnOnceLoaded[label] ?? 'section.view'}`).first().waitFor()
    if ((await page.locator('.toast').count()) > 0) await dismissToasts(page)
    await page.screenshot({ path: path.join(outputDir, `ar-${label.toLowerCase().replace(/\W+/g, '-')}.png`), fullPage: true })
    for (const reversed of await page.evaluate(reversedRuns)) found.push(`${label}: ${reversed}`)
  }
  assert.deepEqual(found, [], 'every left-to-right run is drawn in its own order')
  assert.deepEqual(problems, [])
})
console.log(`the page in Arabic keeps every left-to-right run in order: all checks passed; screenshots in ${outputDir}`)
