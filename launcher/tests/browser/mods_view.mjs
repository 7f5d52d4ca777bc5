// Browser test of the Mods view on the web test harness, against the real command layer and a loopback TLS
// stand-in for the Modrinth catalogue (its API and file hosts) and the version manifest, reached through their
// real addresses: a debounced search whose stale answer is dropped, an install that brings its dependency, the
// installed list, a file disabled on disk and an update check. Screenshots go to the output folder.
//   node mods_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, startHarness, withinStep } from './harness_session.mjs'
import { dismissToasts, openSection } from './launcher_page.mjs'
import { startTlsFake } from './tls_fake.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const hosts = ['api.modrinth.com', 'cdn.modrinth.com', 'piston-meta.mojang.com']
const gameVersion = '1.20.1'
const loaderVersion = '0.15.11'
const sha1 = (text) => createHash('sha1').update(text).digest('hex')

function gate() {
  let open
  const opened = new Promise((resolve) => {
    open = resolve
  })
  return { opened, open }
}

// One published version of a project with one jar on the file host.
function version(projectId, id, number, requires = []) {
  const filename = `${projectId}-${number}.jar`
  const content = `jar of ${projectId} ${number}`
  return {
    content,
    filePath: `/data/${projectId}/versions/${id}/${filename}`,
    record: {
      id,
      project_id: projectId,
      name: projectId === 'sodium' ? 'Sodium' : 'Fabric API',
      version_number: number,
      version_type: 'release',
      date_published: '2024-01-01T00:00:00Z',
      game_versions: [gameVersion],
      loaders: ['fabric'],
      files: [{ url: `https://cdn.modrinth.com/data/${projectId}/versions/${id}/${filename}`, filename, primary: true,
        size: content.length, hashes: { sha1: sha1(content) } }],
      dependencies: requires.map((project) => ({ project_id: project, version_id: null, dependency_type: 'required' })),
    },
  }
}

const hit = (projectId, title, downloads) => ({
  project_id: projectId, slug: projectId, title, description: `${title} for the tests`, project_type: 'mod',
  icon_url: null, downloads, follows: 0, versions: [gameVersion], categories: ['optimization', 'fabric'], author: 'tester',
})

// The catalogue's answers. `searches` lists each search's query text in arrival order; a search for "old" waits
// for `releaseOld` before it answers, so a newer search can overtake it.
function catalogue() {
  const projects = {
    sodium: [version('sodium', 'sod-1', '0.5.0', ['fabric-api'])],
    'fabric-api': [version('fabric-api', 'fapi-1', '0.90.0')],
  }
  const searches = []
  const waiting = [] // [query, open] pairs resolved when a search for the query arrives.
  const oldArrived = gate()
  const releaseOld = gate()
  const handler = async (request, response) => {
    const url = new URL(request.url, `https://${request.headers.host}`)
    const json = (body) => {
      response.writeHead(200, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify(body))
    }
    if (request.headers.host === 'piston-meta.mojang.com') {
      return json({ latest: { release: gameVersion, snapshot: gameVersion }, versions: [
        { id: gameVersion, type: 'release', url: `https://piston-meta.mojang.com/${gameVersion}.json`, releaseTime: '2023-06-12T13:25:51+00:00' },
      ] })
    }
    if (url.pathname === '/v2/search') {
      const query = url.searchParams.get('query')
      searches.push({ query, facets: url.searchParams.get('facets') })
      for (const [wanted, open] of waiting) if (wanted === query) open()
      if (query === 'old') {
        oldArrived.open()
        await releaseOld.opened
        json({ hits: [hit('stale', 'Stale Answer', 10)], offset: 0, limit: 20, total_hits: 1 })
        return
      }
      return json({ hits: [hit('sodium', 'Sodium', 2_500_000), hit('lithium', 'Lithium', 15_400)], offset: 0, limit: 20,
        total_hits: 2 })
    }
    const versions = url.pathname.match(/^\/v2\/project\/([^/]+)\/version$/)
    if (versions && projects[versions[1]]) return json(projects[versions[1]].map((entry) => entry.record))
    const file = Object.values(projects).flat().find((entry) => entry.filePath === url.pathname)
    if (request.headers.host === 'cdn.modrinth.com' && file) {
      response.writeHead(200, { 'Content-Length': file.content.length })
      return response.end(file.content)
    }
    response.writeHead(404).end()
  }
  return {
    handler,
    searches,
    // Resolves when the next search for `query` arrives.
    searched(query) {
      const arrival = gate()
      waiting.push([query, arrival.open])
      return arrival.opened
    },
    oldArrived: oldArrived.opened,
    releaseOld: releaseOld.open,
    publishNewerSodium() {
      projects.sodium.unshift(version('sodium', 'sod-2', '0.6.0', ['fabric-api']))
    },
  }
}

// A fabric instance whose launch version is in place, so the view offers installs into it.
async function makeReadyInstance(page, dataDir) {
  const created = await page.evaluate(
    (args) => window.__ORVANE__.invoke('instance_create', args),
    { name: 'Fabric Survival', mcVersion: gameVersion, loader: 'fabric', loaderVersion, memoryMb: 2048 },
  )
  const id = `fabric-loader-${loaderVersion}-${gameVersion}`
  const folder = path.join(dataDir, 'OrvaneLauncher', 'minecraft', 'versions', id)
  await fs.mkdir(folder, { recursive: true })
  // An installed loader version is merged with its base: a document that still names a parent is unfinished.
  await fs.writeFile(path.join(folder, `${id}.json`), JSON.stringify({ id }))
  return created.instance
}

const searchInput = (page) => page.locator('input[name="query"]')
const hitCard = (page, title) => page.locator('[data-testid="hit"]').filter({ has: page.locator('strong', { hasText: title }) })
const installedRow = (page, name) => page.locator('.installed-row').filter({ hasText: name })

// The browser's answer to the page's catalogue search for `query`.
const searchAnswered = (page, query) => page.waitForResponse((response) => {
  const request = response.request()
  return request.method() === 'POST' && request.url().endsWith('/__orvane/invoke')
    && request.postDataJSON()?.name === 'mods_search' && request.postDataJSON().args?.query === query
})

// Enters `query` and waits until the search the delay sends has reached the catalogue and its answer is drawn: the
// button reads Search again. Enter would not hurry it while another search is under way, as the button is disabled.
async function searchAndWait(page, service, query) {
  const arrived = service.searched(query)
  await searchInput(page).fill(query)
  await withinStep(arrived, `no search for "${query}" reached the catalogue`)
  await page.getByRole('button', { name: 'Search', exact: true }).waitFor()
}

async function checkDebouncedSearch(page, service) {
  await hitCard(page, 'Sodium').waitFor()
  const before = service.searches.length
  const typedSearch = service.searched('sod')
  // One input event: keys typed apart raced the 450 ms delay on a loaded machine. The delay itself, key by key,
  // is shown by the view's unit test on a controlled clock.
  await searchInput(page).fill('sod')
  await withinStep(typedSearch, 'no search for "sod" reached the catalogue')
  const typed = service.searches.slice(before).map((search) => search.query)
  assert.deepEqual(typed, ['sod'], 'one search after the last key')
  assert.equal(service.searches.at(-1).facets, `[["project_type:mod"],["categories:fabric"],["versions:${gameVersion}"]]`)

  // A slow answer overtaken by a newer search, whose answer is shown, changes nothing when it finally arrives.
  await searchInput(page).fill('old')
  await withinStep(service.oldArrived, 'no search for "old" reached the catalogue')
  await searchAndWait(page, service, 'sodium')
  const staleAnswer = searchAnswered(page, 'old')
  service.releaseOld()
  await (await staleAnswer).finished()
  // One more search once the browser has the stale answer: by the time this one's is drawn, the page has taken
  // the stale one too.
  await searchAndWait(page, service, 'lithium')
  await hitCard(page, 'Sodium').waitFor()
  assert.equal(await hitCard(page, 'Stale Answer').count(), 0, 'the stale answer is dropped')
  await hitCard(page, 'Lithium').locator('text=15k downloads').waitFor()
}

async function checkInstall(page, dataDir, instance) {
  await hitCard(page, 'Sodium').getByRole('button', { name: 'Install' }).click()
  await page.locator('.toast', { hasText: 'Sodium: 2 file(s) installed' }).waitFor()
  await installedRow(page, 'sodium-0.5.0.jar').waitFor()
  await installedRow(page, 'fabric-api-0.90.0.jar').waitFor()
  const mods = path.join(instance.dir, 'mods')
  assert.equal(await fs.readFile(path.join(mods, 'sodium-0.5.0.jar'), 'utf8'), 'jar of sodium 0.5.0')
  await installedRow(page, 'sodium-0.5.0.jar').scrollIntoViewIfNeeded()
  await page.screenshot({ path: path.join(outputDir, 'mods-installed.png'), fullPage: true })

  await installedRow(page, 'fabric-api-0.90.0.jar').getByRole('button', { name: 'Disable' }).click()
  await installedRow(page, 'fabric-api-0.90.0.jar').getByRole('button', { name: 'Enable' }).waitFor()
  await fs.access(path.join(mods, 'fabric-api-0.90.0.jar.disabled'))
  assert.ok(dataDir)
}

async function checkUpdates(page, service) {
  await dismissToasts(page)
  service.publishNewerSodium()
  await page.getByRole('button', { name: 'Check updates' }).click()
  await page.locator('.toast', { hasText: '1 update(s) available' }).waitFor()
  await page.locator('[data-testid="updates"]', { hasText: 'sodium-0.5.0.jar — 0.5.0 → 0.6.0' }).waitFor()
  await page.screenshot({ path: path.join(outputDir, 'mods-updates.png'), fullPage: true })
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-mods-'))
const service = catalogue()
const fake = await startTlsFake(hosts, service.handler)
const harness = startHarness(harnessProgram, ['--data', path.join(dataDir, 'launcher'), ...fake.harnessArgs])
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(await browser.newContext({ viewport: { width: 1280, height: 900 } }))
  const toastsSeen = []
  await page.exposeFunction('__noteToast', (text) => toastsSeen.push(text))
  await page.addInitScript(() => {
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll('.toast:not([data-noted])')) {
        toast.setAttribute('data-noted', '')
        window.__noteToast(toast.textContent)
      }
    }).observe(document, { childList: true, subtree: true })
  })
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  const instance = await makeReadyInstance(page, path.join(dataDir, 'launcher'))
  try {
    await openSection(page, address, 'Mods')
    await checkDebouncedSearch(page, service)
    await checkInstall(page, path.join(dataDir, 'launcher'), instance)
    await checkUpdates(page, service)
  } catch (failure) {
    await page.screenshot({ path: path.join(outputDir, 'failure.png'), fullPage: true }).catch(() => {})
    console.error('searches the catalogue saw:', JSON.stringify(service.searches))
    console.error('toasts shown:', JSON.stringify(toastsSeen))
    throw failure
  }
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await fake.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log(`mods view on the harness: all checks passed; screenshots in ${outputDir}`)
