// Browser test of the Instances view on the web test harness, against the real command layer: an instance made
// from the form, its memory edited and saved, a duplicate, a removal refused at the Yes/No box and one confirmed,
// whose files move into the backups folder; then an export through the save dialog and the import of that file
// through the open dialog and the confirmation box.
//   node instances_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> [screenshot folder]
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { card, dismissToasts, openInstances, queueDialogAnswers, withSuccessToast } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, screenshotDir] = process.argv.slice(2)
const name = 'Test World'
const copyName = `${name} (copy)`
const yes = 0
const no = 1

const listed = (page) => page.evaluate(() => window.__ORVANE__.invoke('instances_list', {}))
const listedNamed = async (page, title) => (await listed(page)).filter((instance) => instance.name === title)

async function checkCreate(page) {
  await page.locator('.empty-state').waitFor()
  const form = page.locator('section.card')
  await form.locator('[name="name"]').fill(name)
  await form.locator('[name="mcVersion"]').selectOption('1.21.4')
  assert.equal(await form.locator('[name="loader"]').inputValue(), 'vanilla')
  await form.locator('[name="memoryMb"]').fill('2048')
  await withSuccessToast(page, `Created ${name}`, async () => {
    await form.getByRole('button', { name: 'Create' }).click()
    await card(page, name).waitFor()
  })
  assert.equal(await form.locator('[name="name"]').inputValue(), '', 'a made instance clears the name field')
  const [made] = await listedNamed(page, name)
  assert.deepEqual([made.mcVersion, made.loader, made.loaderVersion, made.memoryMb], ['1.21.4', 'vanilla', null, 2048])
  assert.ok((await fs.readdir(made.dir)).length > 0, 'the instance has its folder')
  assert.match(await card(page, name).innerText(), /Minecraft 1\.21\.4/)
  return made
}

async function checkMemoryEdit(page, address) {
  await dismissToasts(page).catch(() => {})
  const item = card(page, name)
  await item.locator('[name="memoryMb"]').fill('3072')
  await item.locator('button[name="save"]').click()
  await page.locator('.toast-success', { hasText: `${name} saved` }).waitFor()
  const [saved] = await listedNamed(page, name)
  assert.equal(saved.memoryMb, 3072)
  await openInstances(page, address)
  assert.equal(await card(page, name).locator('[name="memoryMb"]').inputValue(), '3072', 'the saved memory survives a reload')
}

async function checkDuplicate(page) {
  await withSuccessToast(page, `Duplicated as ${copyName}`, async () => {
    await card(page, name).locator('button[name="duplicate"]').click()
    await card(page, copyName).waitFor()
  })
  const [copy] = await listedNamed(page, copyName)
  assert.equal(copy.memoryMb, 3072, 'the copy keeps the settings')
  return copy
}

// Clicks Remove on the card and waits until the harness has answered its Yes/No box.
async function removeAnswering(page, title, answer) {
  assert.deepEqual(await queueDialogAnswers(page, [answer]), { ok: true, value: null })
  // The message box's own call: the page's other shell calls (its "painted" note) must not end the wait early.
  const asked = page.waitForResponse((response) => response.url().endsWith('/__orvane/shell')
    && response.request().postDataJSON()?.name === 'dialog:message')
  await card(page, title).locator('button[name="remove"]').click()
  await asked
}

async function checkRemoveAnsweredNo(page, deleteCalls) {
  await removeAnswering(page, copyName, no)
  // One more round trip: a deletion the answer had let through would have been asked for by now.
  assert.equal((await listedNamed(page, copyName)).length, 1, 'No keeps the instance')
  assert.equal(deleteCalls.length, 0, 'No asks for no deletion')
  assert.equal(await card(page, copyName).count(), 1)
}

async function checkRemoveAnsweredYes(page, dataDir, copy) {
  const backups = path.join(dataDir, 'OrvaneLauncher', 'backups', 'instances')
  await withSuccessToast(page, 'Instance removed', async () => {
    await removeAnswering(page, copyName, yes)
    await card(page, copyName).waitFor({ state: 'detached' })
  })
  assert.deepEqual(await listedNamed(page, copyName), [])
  assert.equal(await card(page, name).count(), 1, 'the original stays')
  const moved = await fs.readdir(backups)
  assert.equal(moved.length, 1, 'one backup folder for the removed instance')
  assert.ok((await fs.readdir(path.join(backups, moved[0]))).length > 0, 'the files are in the backup folder')
  await assert.rejects(fs.access(copy.dir), 'the instance folder is moved away')
}

async function checkExportThenImport(page, made) {
  await dismissToasts(page).catch(() => {})
  await fs.writeFile(path.join(made.dir, 'mods', 'a.jar'), 'jar bytes')
  const archive = path.join(dataDir, 'shared', 'test-world.zip')
  assert.deepEqual(await queueDialogAnswers(page, [archive]), { ok: true, value: null })
  await card(page, name).locator('button[name="export"]').click()
  await page.locator('.toast-success', { hasText: 'Instance exported' }).waitFor()
  await fs.access(archive)

  await dismissToasts(page).catch(() => {})
  assert.deepEqual(await queueDialogAnswers(page, [archive, yes]), { ok: true, value: null })
  await page.locator('button[name="importArchive"]').click()
  await page.locator('.toast-success', { hasText: `Imported ${name}` }).waitFor()
  await card(page, name).nth(1).waitFor()
  const both = await listedNamed(page, name)
  assert.equal(both.length, 2, 'the import is a second instance')
  const imported = both.find((instance) => instance.id !== made.id)
  assert.equal(await fs.readFile(path.join(imported.dir, 'mods', 'a.jar'), 'utf8'), 'jar bytes')
  assert.equal(imported.notes, `Imported from ${name}`)
  if (screenshotDir) {
    await fs.mkdir(screenshotDir, { recursive: true })
    await page.screenshot({ path: path.join(screenshotDir, 'instances-imported.png') })
  }
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-instances-'))
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, ['--data', dataDir], versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  const deleteCalls = []
  page.on('request', (request) => {
    if (request.url().endsWith('/__orvane/invoke') && /"instance_delete"/.test(request.postData() ?? ''))
      deleteCalls.push(request.postData())
  })
  await openInstances(page, address)
  const made = await checkCreate(page)
  await checkMemoryEdit(page, address)
  const copy = await checkDuplicate(page)
  await checkRemoveAnsweredNo(page, deleteCalls)
  await checkRemoveAnsweredYes(page, dataDir, copy)
  await checkExportThenImport(page, made)
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('instances view on the harness: all checks passed')
