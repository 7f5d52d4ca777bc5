// Browser test of the Modpacks view on the web test harness, against the real command layer and a loopback TLS
// stand-in for the Modrinth catalogue (its API and file hosts) and the version manifest, reached through their
// real addresses: a local .mrpack imported through a queued open answer, a pack installed from the catalogue, and
// an instance exported as a pack through a queued save answer. Screenshots go to the output folder.
//   node modpacks_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import zlib from 'node:zlib'
import { launchChromium, openTrackedPage, startHarness } from './harness_session.mjs'
import { dismissToasts, openSection, queueDialogAnswers } from './launcher_page.mjs'
import { startTlsFake } from './tls_fake.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const hosts = ['api.modrinth.com', 'cdn.modrinth.com', 'piston-meta.mojang.com']
const gameVersion = '1.20.1'
const yes = 0
const sha1 = (bytes) => createHash('sha1').update(bytes).digest('hex')

// A zip of stored entries: enough for the launcher's reader, and no archive package needed here.
function storedZip(entries) {
  const locals = []
  const centrals = []
  let offset = 0
  for (const [name, text] of entries) {
    const nameBytes = Buffer.from(name)
    const data = Buffer.from(text)
    const crc = zlib.crc32(data)
    const local = Buffer.alloc(30)
    local.writeUInt32LE(0x04034b50, 0)
    local.writeUInt16LE(20, 4)
    local.writeUInt16LE(0x0800, 6)
    local.writeUInt32LE(crc, 14)
    local.writeUInt32LE(data.length, 18)
    local.writeUInt32LE(data.length, 22)
    local.writeUInt16LE(nameBytes.length, 26)
    const central = Buffer.alloc(46)
    central.writeUInt32LE(0x02014b50, 0)
    central.writeUInt16LE(20, 4)
    central.writeUInt16LE(20, 6)
    central.writeUInt16LE(0x0800, 8)
    central.writeUInt32LE(crc, 16)
    central.writeUInt32LE(data.length, 20)
    central.writeUInt32LE(data.length, 24)
    central.writeUInt16LE(nameBytes.length, 28)
    central.writeUInt32LE(offset, 42)
    locals.push(local, nameBytes, data)
    centrals.push(central, nameBytes)
    offset += local.length + nameBytes.length + data.length
  }
  const directory = Buffer.concat(centrals)
  const end = Buffer.alloc(22)
  end.writeUInt32LE(0x06054b50, 0)
  end.writeUInt16LE(entries.length, 8)
  end.writeUInt16LE(entries.length, 10)
  end.writeUInt32LE(directory.length, 12)
  end.writeUInt32LE(offset, 16)
  return Buffer.concat([...locals, directory, end])
}

// A Modrinth pack named `name` that fetches one mod from the catalogue's file host and carries one config file.
function mrpack(name, mod) {
  const index = {
    formatVersion: 1,
    game: 'minecraft',
    versionId: '1.0',
    name,
    files: [{ path: `mods/${mod.filename}`, hashes: { sha1: sha1(mod.content) }, downloads: [mod.url],
      fileSize: mod.content.length }],
    dependencies: { minecraft: gameVersion, 'fabric-loader': '0.15.11' },
  }
  return storedZip([['modrinth.index.json', JSON.stringify(index)], ['overrides/config/pack.toml', `name = "${name}"`]])
}

function catalogue() {
  const mod = { filename: 'sodium-0.5.0.jar', content: 'jar of sodium 0.5.0',
    url: 'https://cdn.modrinth.com/data/sodium/versions/sod-1/sodium-0.5.0.jar' }
  const pack = mrpack('Hub Pack', mod)
  const packPath = '/data/hub/versions/hub-1/hub-1.0.mrpack'
  const requests = []
  const hubVersion = {
    id: 'hub-1', project_id: 'hub', name: 'Hub Pack 1.0', version_number: '1.0', version_type: 'release',
    date_published: '2024-01-01T00:00:00Z', game_versions: [gameVersion], loaders: ['fabric'], dependencies: [],
    files: [{ url: `https://cdn.modrinth.com${packPath}`, filename: 'hub-1.0.mrpack', primary: true, size: pack.length,
      hashes: { sha1: sha1(pack) } }],
  }
  const handler = (request, response) => {
    const url = new URL(request.url, `https://${request.headers.host}`)
    requests.push(`${request.headers.host}${url.pathname}`)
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
      return json({ hits: [{ project_id: 'hub', slug: 'hub', title: 'Hub Pack', description: 'A pack for the tests',
        project_type: 'modpack', icon_url: null, downloads: 1_200_000, follows: 0, versions: ['1.19.2', gameVersion],
        categories: ['adventure', 'fabric'], author: 'tester' }], offset: 0, limit: 20, total_hits: 1 })
    }
    if (url.pathname === '/v2/project/hub/version') return json([hubVersion])
    const files = { [packPath]: pack, [new URL(mod.url).pathname]: Buffer.from(mod.content) }
    if (request.headers.host === 'cdn.modrinth.com' && files[url.pathname]) {
      response.writeHead(200, { 'Content-Length': files[url.pathname].length })
      return response.end(files[url.pathname])
    }
    response.writeHead(404).end()
  }
  return { handler, requests, mod, localPack: mrpack('Local Hub', mod) }
}

const toast = (page, text) => page.locator('.toast', { hasText: text })
const lastResult = (page) => page.locator('[data-testid="last-result"]')

async function listedInstances(page) {
  return await page.evaluate(() => window.__ORVANE__.invoke('instances_list', {}))
}

async function checkLocalImport(page, service, workDir) {
  const file = path.join(workDir, 'local-hub.mrpack')
  await fs.writeFile(file, service.localPack)
  // The open dialog, then Yes in the box that shows what the pack holds.
  assert.deepEqual(await queueDialogAnswers(page, [file, yes]), { ok: true, value: null })
  await page.getByRole('button', { name: 'Import a pack' }).click()
  await toast(page, 'Imported Local Hub').waitFor()
  await lastResult(page).filter({ hasText: 'Local Hub' }).waitFor()
  const [instance] = (await listedInstances(page)).filter((entry) => entry.name === 'Local Hub')
  assert.ok(instance, 'the pack became an instance')
  assert.equal(await fs.readFile(path.join(instance.dir, 'mods', service.mod.filename), 'utf8'), service.mod.content)
  assert.equal(await fs.readFile(path.join(instance.dir, 'config', 'pack.toml'), 'utf8'), 'name = "Local Hub"')
  await page.screenshot({ path: path.join(outputDir, 'modpacks-imported.png'), fullPage: true })
  return instance
}

async function checkCatalogueInstall(page, service) {
  await dismissToasts(page)
  const hit = page.locator('[data-testid="hit"]').filter({ hasText: 'Hub Pack' })
  await hit.locator('text=MC 1.20.1, 1.19.2').waitFor()
  assert.deepEqual(await queueDialogAnswers(page, [yes]), { ok: true, value: null })
  await hit.getByRole('button', { name: 'Install' }).click()
  await toast(page, 'Installed Hub Pack').waitFor()
  await lastResult(page).filter({ hasText: 'Hub Pack' }).waitFor()
  assert.ok(service.requests.includes('cdn.modrinth.com/data/hub/versions/hub-1/hub-1.0.mrpack'))
  const [instance] = (await listedInstances(page)).filter((entry) => entry.name === 'Hub Pack')
  assert.ok(instance, 'the catalogue pack became an instance')
  assert.equal(await fs.readFile(path.join(instance.dir, 'config', 'pack.toml'), 'utf8'), 'name = "Hub Pack"')
  await page.screenshot({ path: path.join(outputDir, 'modpacks-installed.png'), fullPage: true })
}

async function checkExport(page, instance, workDir) {
  await dismissToasts(page)
  const dest = path.join(workDir, 'exports', 'local-hub-pack.zip')
  await page.locator('select[name="exportInstance"]').selectOption(instance.id)
  assert.deepEqual(await queueDialogAnswers(page, [dest]), { ok: true, value: null })
  await page.getByRole('button', { name: 'Export as a pack' }).click()
  await toast(page, 'Modpack exported').waitFor()
  // The mod came by its address, not by catalogue ids, so it travels as an override beside the config file.
  await toast(page, '2 file(s) · ').waitFor()
  const bytes = await fs.readFile(dest)
  assert.ok(bytes.includes('orvane-modpack.json'), 'the archive holds the launcher manifest')
  assert.ok(bytes.includes('config/pack.toml'), 'the archive holds the override')
  await fs.access(dest.replace(/\.zip$/, '.zip.part')).then(
    () => assert.fail('the temporary archive is gone'),
    () => {},
  )
  await page.locator('[data-testid="export-card"]').scrollIntoViewIfNeeded()
  await page.screenshot({ path: path.join(outputDir, 'modpacks-exported.png'), fullPage: true })
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const workDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-modpacks-'))
const service = catalogue()
const fake = await startTlsFake(hosts, service.handler)
const harness = startHarness(harnessProgram, ['--data', path.join(workDir, 'launcher'), ...fake.harnessArgs])
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(await browser.newContext({ viewport: { width: 1280, height: 900 } }))
  try {
    await openSection(page, address, 'Modpacks')
    const imported = await checkLocalImport(page, service, workDir)
    await checkCatalogueInstall(page, service)
    await checkExport(page, imported, workDir)
  } catch (failure) {
    await page.screenshot({ path: path.join(outputDir, 'failure.png'), fullPage: true }).catch(() => {})
    console.error('requests the fake saw:', JSON.stringify(service.requests))
    throw failure
  }
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await fake.close()
  await fs.rm(workDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log(`modpacks view on the harness: all checks passed; screenshots in ${outputDir}`)
