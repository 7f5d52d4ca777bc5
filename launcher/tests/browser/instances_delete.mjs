// Browser test of what the player sees of a delete, on the web test harness against the real command layer, with
// the harness holding every move into the backups part-way (after the instance is off its list, where a move
// across disks spends its seconds) until the test releases it. While held: the card says the instance is being
// removed and its actions are off and look it, Home offers no Play for it, Mods opens on another instance and cannot
// pick it, and a second delete is refused as one under way. Then: the toast names the backup folder, and Mods still
// opens on the instance left; and for an instance whose folder is a link, the question and the toast say that only
// the link moves and where its files stay.
//   node instances_delete.mjs <orvane-web-harness> <launcher/ui folder> <chromium> [screenshot folder]
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'
import { card, dismissToasts, navButton, openInstances, openSection, queueDialogAnswers } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, screenshotDir] = process.argv.slice(2)
const yes = 0

const invoke = (page, name, args) =>
  page.evaluate(
    ([command, values]) =>
      window.__ORVANE__.invoke(command, values).then(
        (value) => ({ ok: true, value }),
        (error) => ({ ok: false, code: error.code, message: error.message }),
      ),
    [name, args],
  )

async function screenshot(page, name) {
  if (!screenshotDir) return
  await fs.mkdir(screenshotDir, { recursive: true })
  await page.screenshot({ path: path.join(screenshotDir, `${name}.png`) })
}

// Clicks Remove on the card, answers Yes, and resolves to the text of the question asked.
async function removeAnsweringYes(page, title) {
  assert.deepEqual(await queueDialogAnswers(page, [yes]), { ok: true, value: null })
  const asked = page.waitForRequest((request) => request.url().endsWith('/__orvane/shell')
    && request.postDataJSON()?.name === 'dialog:message')
  await card(page, title).locator('button[name="remove"]').click()
  return (await asked).postDataJSON().args.message
}

// Opens Mods and resolves, once the files of the instance it opened on are listed, to that instance's id and the
// ids of every instance the page asked about meanwhile.
async function openMods(page) {
  const askedAbout = []
  const isInvoke = (request) => request.url().endsWith('/__orvane/invoke')
  const record = (request) => {
    const instanceId = isInvoke(request) ? request.postDataJSON()?.args?.instanceId : undefined
    if (instanceId) askedAbout.push(instanceId)
  }
  page.on('request', record)
  const listed = page.waitForResponse((response) => isInvoke(response.request())
    && response.request().postDataJSON()?.name === 'mods_list')
  await navButton(page, 'Mods').click()
  const answer = await listed
  page.off('request', record)
  const reply = await answer.json()
  assert.equal(reply.ok, true, `the files are listed: ${JSON.stringify(reply)}`)
  return { listedFor: answer.request().postDataJSON().args.instanceId, askedAbout }
}

// Mods, opened while the first instance of the list is on its way into the backups (and off the launcher's list),
// used to open on it and show "not found" in red; once the delete ended, its select stayed blank.
async function checkModsPicksAnother(page, removed, other) {
  const { listedFor, askedAbout } = await openMods(page)
  assert.equal(listedFor, other.id, 'Mods opens on an instance that stays')
  assert.ok(!askedAbout.includes(removed.id), `Mods asks nothing about the instance being removed: ${askedAbout}`)
  assert.equal(await page.locator('select[name="instance"]').inputValue(), other.id)
  assert.match(await page.locator('select[name="instance"] option:checked').innerText(), new RegExp(`^${other.name} `))
}

// Every action that is off wears the plain face, whatever its kind: the accent face of "Install a version" (and of
// Launch) stayed bright on a card being removed, as if it could be pressed.
async function checkOffButtonsLookOff(held) {
  const faces = await held.locator('button.btn:disabled:not(.btn-ghost)').evaluateAll((buttons) => buttons.map((button) => {
    const style = getComputedStyle(button)
    return [button.name, [style.backgroundImage, style.backgroundColor, style.color, style.boxShadow, style.opacity].join(' / ')]
  }))
  const named = Object.fromEntries(faces)
  assert.ok(named.install ?? named.launch, `the card's accent action is among those off: ${Object.keys(named)}`)
  for (const [name, face] of faces) assert.equal(face, named.duplicate, `${name} looks as off as Duplicate`)
}

async function checkHeldDelete(page, foxtrot, far, release) {
  const question = await removeAnsweringYes(page, foxtrot.name)
  assert.match(question, /moved into the launcher's backups folder/)
  const held = card(page, foxtrot.name)
  await held.locator('[data-testid="removing"]', { hasText: 'Removing…' }).waitFor()
  for (const name of ['launch', 'install', 'duplicate', 'export', 'remove', 'save', 'log']) {
    const button = held.locator(`button[name="${name}"]`)
    if (await button.count()) assert.ok(await button.isDisabled(), `${name} is off while the delete runs`)
  }
  await checkOffButtonsLookOff(held)
  await screenshot(page, 'instance-being-removed')

  const second = await invoke(page, 'instance_delete', { id: foxtrot.id, deleteFiles: true })
  assert.equal(second.ok, false)
  assert.equal(second.code, 'delete_under_way', `a second delete is refused as under way: ${second.message}`)

  // The other views, without a reload: the page's own record of the delete holds there too.
  await navButton(page, 'Home').click()
  const hero = page.locator('[data-testid="hero"]')
  await hero.locator('h1', { hasText: foxtrot.name }).waitFor()
  assert.ok(await hero.getByRole('button', { name: 'Play' }).isDisabled(), 'Home offers no Play for it')
  assert.match(await hero.innerText(), /Being removed…/)
  await checkModsPicksAnother(page, foxtrot, far)
  const option = page.locator(`select[name="instance"] option[value="${foxtrot.id}"]`)
  await option.waitFor({ state: 'attached' })
  assert.ok(await option.isDisabled(), 'Mods cannot pick it')
  await screenshot(page, 'mods-while-instance-removed')
  await navButton(page, 'Instances').click()
  await held.waitFor()

  await fs.writeFile(release, '')
  const removed = page.locator('.toast-success', { hasText: 'Instance removed' })
  await removed.waitFor()
  assert.match(await removed.innerText(), new RegExp(`Files moved to .*backups/instances/${foxtrot.name}-\\d{8}T\\d{6}`))
  await held.waitFor({ state: 'detached' })
  await screenshot(page, 'instance-removed')
  await checkModsPicksAnother(page, foxtrot, far)
  await navButton(page, 'Instances').click()
}

async function checkLinkedDelete(page, far, elsewhere) {
  await dismissToasts(page).catch(() => {})
  const question = await removeAnsweringYes(page, far.name)
  // Each path is one left-to-right run (U+2066 ... U+2069) in the sentence.
  assert.equal(question, `Remove "${far.name}"?\n\nIts folder is a link to \u2066${elsewhere}\u2069. The link is moved `
    + `into the launcher's backups folder; the files in \u2066${elsewhere}\u2069 stay where they are.`)
  const removed = page.locator('.toast-success', { hasText: 'Instance removed' })
  await removed.waitFor()
  assert.match(await removed.innerText(),
    new RegExp(`The link was moved to .*backups/instances/${far.name}-\\d{8}T\\d{6}\u2069\\. Its files stay in \u2066${elsewhere}\u2069\\.`))
  await screenshot(page, 'linked-instance-removed')
  await card(page, far.name).waitFor({ state: 'detached' })
  await fs.access(path.join(elsewhere, 'instance.json'))
}

const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-deletes-'))
const release = path.join(dataDir, 'release-moves')
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, ['--data', dataDir, '--hold-backup-moves', release],
  versionService.environment)
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  await openInstances(page, address)
  const made = []
  for (const name of ['Foxtrot', 'Far']) made.push((await invoke(page, 'instance_create', { name, mcVersion: '1.21.4' })).value.instance)
  // The one Home puts in front (the newest: of two made in one second, the later) is held mid-delete.
  await openSection(page, address, 'Home', '')
  const heroName = await page.locator('[data-testid="hero"] h1').innerText()
  const foxtrot = made.find((instance) => instance.name === heroName)
  const far = made.find((instance) => instance !== foxtrot)
  assert.ok(foxtrot && far, `Home shows one of the instances made: ${heroName}`)
  const elsewhere = path.join(dataDir, 'other-disk', 'far')
  await fs.mkdir(path.dirname(elsewhere))
  await fs.rename(far.dir, elsewhere)
  await fs.symlink(elsewhere, far.dir)
  await openInstances(page, address)

  await checkHeldDelete(page, foxtrot, far, release)
  await checkLinkedDelete(page, far, elsewhere)
  assert.deepEqual(problems, [])
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await versionService.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log('instance deletes on the harness: all checks passed')
