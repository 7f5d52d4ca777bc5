// Browser test of the Minecraft view's version install on the web test harness, against the real command layer
// and a loopback version service: one install shown in progress (its asset objects held back until the page has
// drawn the bar) and then done, a second one whose asset objects never come, cancelled from the view. Screenshots
// go to the output folder for a person to look at.
//   node versions_install.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import { createHash, randomBytes } from 'node:crypto'
import fs from 'node:fs/promises'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, startHarness, writeEndpointsFile } from './harness_session.mjs'
import { openSection } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const kib = 1024
// A transfer first reports once 256 KiB have arrived. The prefix sent before the hold-back is above that, so it
// is reported, and below the whole object, so the bar stops part-way.
const reportEveryBytes = 256 * kib
const heldObjectSize = 640 * kib
const heldObjectPrefix = 320 * kib

const sha1 = (bytes) => createHash('sha1').update(bytes).digest('hex')

function gate() {
  let open
  const opened = new Promise((resolve) => {
    open = resolve
  })
  return { opened, open }
}

// What the service answers for one path: `bytes`, of which only `sendFirst` go out before `held` opens.
function servedFile(base, urlPath, bytes) {
  return { urlPath, url: `${base}${urlPath}`, bytes, sha1: sha1(bytes), held: null, sendFirst: 0 }
}

// The files one version needs, in the vendor's shapes: its document, client jar, one library, an asset index and
// the index's objects (path and size each) under the assets root.
function buildVersion(base, id, releaseTime, objects) {
  const client = servedFile(base, `/data/${id}/client.jar`, randomBytes(4 * kib))
  const libraryPath = `org/orvane/test-library/${id}/test-library-${id}.jar`
  const library = servedFile(base, `/libraries/${libraryPath}`, randomBytes(2 * kib))
  const objectFiles = objects.map(({ assetPath, size }) => {
    const bytes = randomBytes(size)
    const hash = sha1(bytes)
    return { assetPath, ...servedFile(base, `/resources/${hash.slice(0, 2)}/${hash}`, bytes) }
  })
  const indexEntries = objectFiles.map((object) => [object.assetPath, { hash: object.sha1, size: object.bytes.length }])
  const indexBody = JSON.stringify({ objects: Object.fromEntries(indexEntries) })
  const index = servedFile(base, `/indexes/${id}.json`, Buffer.from(indexBody))
  const download = (file) => ({ url: file.url, sha1: file.sha1, size: file.bytes.length })
  const document = servedFile(base, `/v1/packages/${id}.json`, Buffer.from(JSON.stringify({
    id,
    type: 'release',
    mainClass: 'net.minecraft.client.main.Main',
    releaseTime,
    downloads: { client: download(client) },
    libraries: [
      { name: `org.orvane:test-library:${id}`, downloads: { artifact: { path: libraryPath, ...download(library) } } },
    ],
    assetIndex: { id: `index-${id}`, ...download(index), totalSize: objects.reduce((sum, { size }) => sum + size, 0) },
    assets: `index-${id}`,
  })))
  return {
    id,
    objects: objectFiles,
    files: [document, client, library, index, ...objectFiles],
    summary: { id, type: 'release', url: document.url, sha1: document.sha1, releaseTime },
  }
}

// Serves the manifest and the versions' files on a loopback port. A held file answers once its gate opens;
// `requested(file)` resolves when the launcher asks for it and `abandoned(file)` when the launcher hangs up before
// the whole answer went out. `environment` points the harness at the service through an endpoints file.
async function serveVersionService(describeVersions) {
  const files = new Map()
  const requests = new Map()
  const hangUps = new Map()
  const signal = (table, urlPath) => {
    if (!table.has(urlPath)) table.set(urlPath, gate())
    return table.get(urlPath)
  }
  const server = http.createServer(async (request, response) => {
    const file = files.get(request.url)
    if (!file) {
      response.writeHead(404).end()
      return
    }
    signal(requests, file.urlPath).open()
    response.once('close', () => {
      if (!response.writableFinished) signal(hangUps, file.urlPath).open()
    })
    response.writeHead(200, { 'Content-Length': file.bytes.length })
    if (file.held) {
      response.write(file.bytes.subarray(0, file.sendFirst))
      await file.held
    }
    response.end(file.bytes.subarray(file.held ? file.sendFirst : 0))
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const base = `http://127.0.0.1:${server.address().port}`
  const versions = describeVersions(base)
  for (const file of versions.flatMap((version) => version.files)) files.set(file.urlPath, file)
  const manifest = {
    latest: { release: versions[0].id, snapshot: versions[0].id },
    versions: versions.map((version) => version.summary),
  }
  const manifestPath = '/mc/game/version_manifest_v2.json'
  files.set(manifestPath, servedFile(base, manifestPath, Buffer.from(JSON.stringify(manifest))))

  const endpoints = await writeEndpointsFile({ vendor_meta: base, vendor_assets: `${base}/resources` })
  const holds = []
  return {
    versions,
    environment: endpoints.environment,
    // Holds back `heldFiles` (after the first `sendFirst` bytes of each) until the returned function is called.
    holdBack(heldFiles, sendFirst = new Map()) {
      const hold = gate()
      holds.push(hold)
      for (const file of heldFiles) {
        file.held = hold.opened
        file.sendFirst = sendFirst.get(file) ?? 0
      }
      return hold.open
    },
    requested: (file) => signal(requests, file.urlPath).opened,
    abandoned: (file) => signal(hangUps, file.urlPath).opened,
    async close() {
      for (const hold of holds) hold.open()
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
      await endpoints.remove()
    },
  }
}

const form = (page) => page.locator('article.card').filter({ has: page.locator('[name="mcVersion"]') })
const installButton = (page) => form(page).locator('button[name="install"]')
const cancelButton = (page) => form(page).locator('button[name="cancel"]')
const installStatus = (page, text) => form(page).locator('[data-testid="install-status"]', { hasText: text })
const versionRow = (page, id) => page.locator('[data-testid="version-list"] .list-row').filter({ hasText: id })
const versionOption = (page, id) => form(page).locator(`[name="mcVersion"] option[value="${id}"]`)
const listed = (page) => page.evaluate(() => window.__ORVANE__.invoke('minecraft_versions', { limit: 120 }))
const gameFolder = (dataDir) => path.join(dataDir, 'OrvaneLauncher', 'minecraft')
const installedOnDisk = (dataDir, id) =>
  fs.access(path.join(gameFolder(dataDir), 'versions', id, `${id}.json`)).then(() => true, () => false)

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function openMinecraft(page, address) {
  await openSection(page, address, 'Minecraft', 'Minecraft: Java Edition')
  for (const id of ['1.21.4', '1.20.1']) await versionRow(page, id).waitFor()
  assert.match(await versionRow(page, '1.21.4').innerText(), /1\.21\.4\s+release\s+2024-12-03/)
}

async function startInstall(page, id) {
  await form(page).locator('[name="mcVersion"]').selectOption(id)
  assert.equal(await form(page).locator('[name="loader"]').inputValue(), 'vanilla')
  await installButton(page).click()
  await cancelButton(page).waitFor()
  assert.equal(await installButton(page).innerText(), 'Installing…')
  assert.equal(await installButton(page).isDisabled(), true, 'one version install at a time')
}

// The bar stands where the prefix sent so far puts it: the launcher reported somewhere between its first report
// and the whole prefix, out of both objects' bytes.
async function checkProgressShown(page, version) {
  await installStatus(page, /^assets · 0\/2 files$/).waitFor()
  const totalBytes = version.objects.reduce((sum, object) => sum + object.bytes.length, 0)
  const bar = form(page).locator('[data-testid="install-bar"]')
  const width = await bar.evaluate((element) => element.style.width)
  const percent = Number.parseFloat(width)
  const lowest = Math.floor((reportEveryBytes / totalBytes) * 100)
  const highest = Math.ceil((heldObjectPrefix / totalBytes) * 100)
  assert.ok(percent >= lowest && percent <= highest, `the bar is part-filled, not ${width}`)
  assert.match(await form(page).locator('.install-line').innerText(), /^asset minecraft\/\S+ — \d+ kB \/ 641 kB$/)
  // The bar slides to its width; the picture shows where it stops.
  await bar.evaluate((element) => Promise.all(element.getAnimations().map((animation) => animation.finished)))
  await screenshot(page, 'minecraft-installing')
}

async function checkInstalled(page, dataDir, version) {
  const toast = page.locator('.toast-success', { hasText: `${version.id} installed` })
  await toast.waitFor()
  assert.match(await toast.locator('.toast-detail').innerText(), /^5 files, \d+ kB$/)
  await cancelButton(page).waitFor({ state: 'detached' })
  assert.equal(await installButton(page).innerText(), 'Install')
  assert.equal(await installButton(page).isDisabled(), false)
  await versionRow(page, version.id).filter({ hasText: 'Installed' }).waitFor()
  assert.equal(await versionOption(page, version.id).innerText(), `${version.id} — installed`)
  assert.ok(await installedOnDisk(dataDir, version.id), 'the version document is written')
  const objectsFolder = path.join(gameFolder(dataDir), 'assets', 'objects')
  for (const object of version.objects) {
    const stored = await fs.readFile(path.join(objectsFolder, object.sha1.slice(0, 2), object.sha1))
    assert.ok(stored.equals(object.bytes), `${object.assetPath} is stored whole`)
  }
  await screenshot(page, 'minecraft-installed')
}

async function checkCancelled(page, service, dataDir, version) {
  const [object] = version.objects
  await service.requested(object)
  // The version phase's closing report; nothing more can come while the object is held back.
  await installStatus(page, /^version · 3\/3 files$/).waitFor()
  await cancelButton(page).click()
  await service.abandoned(object)
  await page.locator('.toast-error', { hasText: 'Install failed: operation cancelled' }).waitFor()
  await page.locator('.toast-info', { hasText: 'Cancelling the install…' }).waitFor()
  await cancelButton(page).waitFor({ state: 'detached' })
  assert.equal(await installButton(page).innerText(), 'Install')
  assert.equal(await installButton(page).isDisabled(), false, 'a new install may start')
  assert.equal(await versionOption(page, version.id).innerText(), version.id)
  assert.equal(await installedOnDisk(dataDir, version.id), false, 'a cancelled install writes no version document')
  const [entry] = (await listed(page)).filter((listedVersion) => listedVersion.id === version.id)
  assert.equal(entry.installed, false)
  await screenshot(page, 'minecraft-cancelled')
}

// Only this run's pictures: a failure picture from an earlier run must not linger.
await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-versions-'))
const service = await serveVersionService((base) => [
  buildVersion(base, '1.21.4', '2024-12-03T10:12:57+00:00', [
    { assetPath: 'minecraft/sounds/ambient/cave1.ogg', size: heldObjectSize },
    { assetPath: 'minecraft/lang/en_us.json', size: kib },
  ]),
  buildVersion(base, '1.20.1', '2023-06-12T13:25:51+00:00', [
    { assetPath: 'minecraft/sounds/ambient/cave2.ogg', size: 8 * kib },
  ]),
])
const [shownInProgress, cancelled] = service.versions
const releaseFirstObjects = service.holdBack(
  shownInProgress.objects,
  new Map([[shownInProgress.objects[0], heldObjectPrefix]]),
)
service.holdBack(cancelled.objects)
const harness = startHarness(harnessProgram, ['--data', dataDir], service.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  try {
    await openMinecraft(page, address)
    await startInstall(page, shownInProgress.id)
    await checkProgressShown(page, shownInProgress)
    releaseFirstObjects()
    await checkInstalled(page, dataDir, shownInProgress)
    await startInstall(page, cancelled.id)
    await checkCancelled(page, service, dataDir, cancelled)
  } catch (failure) {
    await screenshot(page, 'failure').catch(() => {})
    throw failure
  }
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await service.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log(`versions install on the harness: all checks passed; screenshots in ${outputDir}`)
