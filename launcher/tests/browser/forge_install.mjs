// Browser test of a Forge install from the Minecraft view on the web test harness, against the real command layer:
// a loopback game vendor and Forge Maven (the maven metadata, the fake installer jar and its .sha1), and the
// machine's OpenJDK 17 as the only Java the launcher finds. Forge is picked with its build, the official
// installer's hint is shown, the install runs the vanilla base and then the installer, which is held after its
// first line so the page shows it under way; once let go the version is installed. Screenshots go to the output
// folder for a person to look at.
//   node forge_install.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder> <java>
//                          <fake installer jar> <fake game jar> <fake library jar>
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { createHash } from 'node:crypto'
import fs from 'node:fs/promises'
import http from 'node:http'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, startHarness, writeEndpointsFile } from './harness_session.mjs'
import { openSection } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir, java, installerJar, gameJar, libraryJar] = process.argv.slice(2)
const mcVersion = '1.20.4'
const forgeBuild = '49.0.3'
const versionId = `${mcVersion}-forge-${forgeBuild}`

const sha1 = (bytes) => createHash('sha1').update(bytes).digest('hex')

// The vendor's manifest, document, client jar and library, and Forge's Maven, on one loopback port. `requested`
// counts the requests per path.
async function serveServices() {
  const files = new Map()
  const requested = new Map()
  const server = http.createServer((request, response) => {
    requested.set(request.url, (requested.get(request.url) ?? 0) + 1)
    const body = files.get(request.url)
    if (body === undefined) {
      response.writeHead(404).end()
      return
    }
    response.writeHead(200, { 'Content-Length': body.length })
    response.end(body)
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  const base = `http://127.0.0.1:${server.address().port}`
  const publish = (urlPath, body) => {
    files.set(urlPath, Buffer.from(body))
    return { url: `${base}${urlPath}`, sha1: sha1(body), size: Buffer.byteLength(body) }
  }

  const client = publish('/v1/objects/fake/client.jar', await fs.readFile(gameJar))
  const libraryPath = 'orvane/test/fake-library/1.0/fake-library-1.0.jar'
  const library = publish(`/libraries/${libraryPath}`, await fs.readFile(libraryJar))
  const document = publish(`/v1/packages/fake/${mcVersion}.json`, JSON.stringify({
    id: mcVersion,
    type: 'release',
    mainClass: 'orvane.fakegame.FakeGame',
    releaseTime: '2023-12-07T12:56:20+00:00',
    downloads: { client },
    javaVersion: { majorVersion: 17, component: 'java-runtime-gamma' },
    arguments: { game: ['--version', '${version_name}'], jvm: ['-cp', '${classpath}'] },
    libraries: [{ name: 'orvane.test:fake-library:1.0', downloads: { artifact: { path: libraryPath, ...library } } }],
  }))
  publish('/mc/game/version_manifest_v2.json', JSON.stringify({
    latest: { release: mcVersion, snapshot: mcVersion },
    versions: [{ id: mcVersion, type: 'release', url: document.url, sha1: document.sha1, releaseTime: '2023-12-07T12:56:20+00:00' }],
  }))
  publish('/net/minecraftforge/forge/maven-metadata.xml', `<?xml version="1.0" encoding="UTF-8"?>
<metadata><groupId>net.minecraftforge</groupId><artifactId>forge</artifactId><versioning><versions>
<version>1.20.2-48.1.0</version><version>${mcVersion}-49.0.2</version><version>${mcVersion}-${forgeBuild}</version>
</versions></versioning></metadata>`)
  const jarPath = `/net/minecraftforge/forge/${mcVersion}-${forgeBuild}/forge-${mcVersion}-${forgeBuild}-installer.jar`
  const jar = publish(jarPath, await fs.readFile(installerJar))
  publish(`${jarPath}.sha1`, jar.sha1)

  const endpoints = await writeEndpointsFile({ vendor_meta: base, vendor_assets: `${base}/resources`, forge_maven: base })
  return {
    environment: endpoints.environment,
    jarPath,
    requests: (urlPath) => requested.get(urlPath) ?? 0,
    async close() {
      server.closeAllConnections()
      await new Promise((resolve) => server.close(resolve))
      await endpoints.remove()
    },
  }
}

const form = (page) => page.locator('article.card').filter({ has: page.locator('[name="mcVersion"]') })
const versionRow = (page, id) => page.locator('[data-testid="version-list"] .list-row').filter({ hasText: id })

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`), fullPage: true })
}

async function pickForge(page) {
  await versionRow(page, mcVersion).waitFor()
  await form(page).locator('[name="mcVersion"]').selectOption(mcVersion)
  await form(page).locator('[name="loader"]').selectOption('forge')
  const builds = form(page).locator('[name="loaderVersion"]')
  await builds.locator(`option[value="${forgeBuild}"]`).waitFor({ state: 'attached' })
  assert.deepEqual(await builds.locator('option').evaluateAll((options) => options.map((option) => option.value)),
    [forgeBuild, '49.0.2'], 'the builds of this game version, newest first')
  assert.equal(await builds.inputValue(), forgeBuild)
  assert.equal(await form(page).locator('p.small.muted').first().innerText(),
    `The launcher runs the official Forge installer. It installs vanilla Minecraft ${mcVersion} first, because the installer needs it.`)
}

async function checkInstallerRunning(page) {
  await form(page).locator('button[name="install"]').click()
  await form(page).locator('.install-line', { hasText: `installing ${versionId}` }).waitFor()
  assert.match(await form(page).locator('[data-testid="install-status"]').innerText(), /^installer · /)
  assert.equal(await form(page).locator('button[name="install"]').isDisabled(), true)
  await screenshot(page, 'forge-installer-running')
}

async function checkInstalled(page, gameDir, service) {
  const toast = page.locator('.toast-success', { hasText: `${versionId} installed` })
  await toast.waitFor()
  assert.equal(await toast.locator('.toast-detail').innerText(), "Installed by the loader's own official installer")
  await form(page).locator('button[name="cancel"]').waitFor({ state: 'detached' })
  await versionRow(page, mcVersion).filter({ hasText: 'Installed' }).waitFor()
  const saved = JSON.parse(await fs.readFile(path.join(gameDir, 'versions', versionId, `${versionId}.json`), 'utf8'))
  assert.equal(saved.id, versionId)
  assert.equal(saved.inheritsFrom ?? null, null, 'the document stands on its own')
  assert.ok(saved.downloads?.client, 'with the vanilla downloads')
  assert.equal(saved.javaVersion?.majorVersion, 17)
  assert.equal(service.requests(service.jarPath), 1)
  await screenshot(page, 'forge-installed')
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-forge-'))
const gameDir = path.join(dataDir, 'OrvaneLauncher', 'minecraft')
// The installer waits on this FIFO after its first line, until the test has seen that line on the page.
const hold = path.join(dataDir, 'installer-hold')
execFileSync('mkfifo', [hold])
await fs.mkdir(gameDir, { recursive: true })
await fs.writeFile(path.join(gameDir, 'orvane-fake-installer.properties'),
  `mode=document\nid=${versionId}\ninherits=${mcVersion}\nhold=${hold}\n`)
const service = await serveServices()
const harness = startHarness(harnessProgram, ['--data', dataDir, '--java', java], service.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 900 } })
  try {
    await openSection(page, address, 'Minecraft', 'Minecraft: Java Edition')
    await pickForge(page)
    await checkInstallerRunning(page)
    await fs.writeFile(hold, 'go')
    await checkInstalled(page, gameDir, service)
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
console.log(`forge install on the harness: all checks passed; screenshots in ${outputDir}`)
