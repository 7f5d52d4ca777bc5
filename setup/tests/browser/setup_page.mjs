// Browser test of the setup page with a stand-in for the program: the page's files served over loopback with the
// setup's policy, the bridge replaced by scripted answers, and the page's timers under a fake clock.
//   node setup_page.mjs <setup/ui folder> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import http from 'node:http'
import path from 'node:path'
import { launchChromium, openTrackedPage } from '../../../launcher/tests/browser/harness_session.mjs'

const [pageDir, launcherUiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const policy = "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'"
const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.png': 'image/png' }
const markup = '<img src=x onerror="window.pwned = true">'

const info = {
  version: '1.0.0',
  defaultDir: '/home/you/.local/share/Programs/Orvane Launcher',
  installed: null,
  userDataDir: '/home/you/.local/share/OrvaneLauncher',
  mode: 'install',
  payloadReady: true,
}

function serve() {
  const server = http.createServer(async (request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.slice(1) || 'index.html'
    const file = path.join(pageDir, path.basename(name))
    const body = await fs.readFile(file).catch(() => null)
    response.writeHead(body ? 200 : 404, {
      'Content-Type': types[path.extname(file)] ?? 'text/plain',
      'Content-Security-Policy': policy,
    })
    response.end(body ?? 'not found')
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

// Answers each command from `answers` (command → {value} or {error}, or a list used in turn) and records calls.
function installBridge(answers) {
  window.calls = []
  const pending = { ...answers }
  window.__ORVANE__ = {
    invoke(command, args) {
      window.calls.push({ command, args })
      let answer = pending[command]
      if (Array.isArray(answer)) answer = answer.shift()
      if (answer === undefined) return Promise.resolve(null)
      return 'error' in answer ? Promise.reject(answer.error) : Promise.resolve(answer.value)
    },
  }
}

const browser = await launchChromium(launcherUiDir, chromiumProgram)
const server = await serve()
const address = `http://127.0.0.1:${server.address().port}/`
await fs.mkdir(outputDir, { recursive: true })
let failures = 0

async function scenario(name, answers, body) {
  // The launcher's pages' step limit, not Playwright's 30 s: this test runs beside them on the same loaded machine.
  const { page, problems: errors } = await openTrackedPage(browser, { viewport: { width: 640, height: 580 } })
  try {
    // The page's clock stands still: its timers move only with runFor.
    await page.clock.install({ time: new Date('2026-12-01T00:00:00Z') })
    await page.clock.pauseAt(new Date('2026-12-01T00:00:01Z'))
    await page.addInitScript(installBridge, answers)
    await page.goto(address)
    await body(page)
    assert.deepEqual(errors, [])
    assert.equal(await page.evaluate(() => window.pwned), undefined, 'markup in a message ran')
    console.log(`ok ${name}`)
  } catch (error) {
    failures += 1
    console.log(`FAIL ${name}: ${error.stack}`)
  } finally {
    await page.screenshot({ path: path.join(outputDir, `${name}.png`) }).catch(() => {})
    await page.close()
  }
}

const shown = (page) => page.evaluate(() =>
  ['boot-error', 'install-view', 'install-done', 'uninstall-view', 'uninstall-done'].filter((id) => !document.getElementById(id).hidden))
const text = (page, id) => page.locator(`#${id}`).textContent()
const calls = (page, command) => page.evaluate((name) => window.calls.filter((call) => call.command === name), command)

await scenario('boot-failure', { setup_info: { error: `no entry ${markup}` } }, async (page) => {
  await page.locator('#boot-error').waitFor()
  assert.deepEqual(await shown(page), ['boot-error'])
  assert.equal(await text(page, 'boot-error'), `The setup could not start: no entry ${markup}`)
  assert.equal(await text(page, 'version'), '')
})

await scenario('blank-folder', { setup_info: { value: info } }, async (page) => {
  await page.locator('#install-view').waitFor()
  assert.equal(await page.inputValue('#dir'), info.defaultDir)
  assert.equal(await text(page, 'version'), 'v1.0.0')
  await page.fill('#dir', '   ')
  await page.click('#install')
  assert.equal(await text(page, 'error'), 'Choose an install folder.')
  assert.deepEqual(await calls(page, 'install'), [])
})

await scenario('install-with-warnings', {
  setup_info: { value: { ...info, installed: { dir: '/opt/Orvane Launcher', version: 'unknown' } } },
  pick_folder: [{ value: null }, { value: '/home/you/Games/Orvane Launcher' }],
  install: [{ error: `Could not create ${markup}` }, { value: { dir: '/home/you/Games/Orvane Launcher', version: '1.0.0', launched: false, warnings: ['No menu entry.', markup] } }],
}, async (page) => {
  await page.locator('#install-view').waitFor()
  assert.equal(await text(page, 'install-note'), 'Version unknown is installed. This setup contains version 1.0.0.')
  await page.fill('#dir', '  /typed  ')
  await page.click('#browse')
  assert.equal(await page.inputValue('#dir'), '  /typed  ', 'a cancelled dialog changed the field')
  await page.click('#browse')
  assert.equal(await page.inputValue('#dir'), '/home/you/Games/Orvane Launcher')
  assert.deepEqual((await calls(page, 'pick_folder')).map((call) => call.args), [{ current: '  /typed  ' }, { current: '  /typed  ' }])
  await page.uncheck('#launch')
  await page.click('#install')
  await page.locator('#error').waitFor()
  assert.equal(await text(page, 'error'), `Could not create ${markup}`)
  assert.equal(await text(page, 'install'), 'Install')
  assert.equal(await page.isEnabled('#install'), true)
  await page.click('#install')
  await page.locator('#install-done').waitFor()
  assert.deepEqual((await calls(page, 'install'))[1].args, {
    options: { dir: '/home/you/Games/Orvane Launcher', desktopShortcut: true, startMenuShortcut: true, launchAfter: false },
  })
  assert.deepEqual(await page.locator('#done-warnings li').allTextContents(), ['No menu entry.', markup])
  assert.equal(await text(page, 'done-status'), 'Orvane Launcher is ready to start.')
  assert.equal(await page.isVisible('#done-launch'), true)
})

await scenario('install-and-launch', {
  setup_info: { value: { ...info, installed: { dir: info.defaultDir, version: '1.0.0' } } },
  install: { value: { dir: info.defaultDir, version: '1.0.0', launched: true, warnings: [] } },
}, async (page) => {
  await page.locator('#install-view').waitFor()
  assert.equal(await text(page, 'install-note'),
    'Version 1.0.0 is already installed in this folder. Installing again replaces the program files.')
  await page.click('#install')
  await page.locator('#install-done').waitFor()
  assert.equal(await text(page, 'done-status'), 'Starting Orvane Launcher…')
  assert.equal(await page.isVisible('#done-warnings'), false)
  assert.equal(await page.isVisible('#done-close'), false)
  assert.equal(await page.isVisible('#done-launch'), false)
  await page.clock.runFor(1599)
  assert.equal((await calls(page, 'close_setup')).length, 0)
  await page.clock.runFor(1)
  assert.equal((await calls(page, 'close_setup')).length, 1)
})

for (const [warnings, closesAt] of [[[], 4000], [['The uninstall entry could not be removed: busy'], 7000]]) {
  await scenario(`uninstall-closes-at-${closesAt}`, {
    setup_info: { value: { ...info, mode: 'uninstall', installed: { dir: '/opt/Orvane Launcher', version: '1.0.0' } } },
    uninstall: { value: { dir: '/opt/Orvane Launcher', warnings } },
  }, async (page) => {
    await page.locator('#uninstall-view').waitFor()
    assert.equal(await text(page, 'subtitle'), 'Uninstaller')
    assert.equal(await text(page, 'uninstall-path'), '/opt/Orvane Launcher')
    await page.click('#uninstall')
    await page.locator('#uninstall-done').waitFor()
    assert.equal(await text(page, 'removed-path'), '/opt/Orvane Launcher')
    assert.equal(await page.isVisible('#removed-warnings'), warnings.length > 0)
    await page.clock.runFor(closesAt - 1)
    assert.equal((await calls(page, 'close_setup')).length, 0)
    await page.clock.runFor(1)
    assert.equal((await calls(page, 'close_setup')).length, 1)
  })
}

await scenario('uninstall-nothing-recorded', { setup_info: { value: { ...info, mode: 'uninstall' } } }, async (page) => {
  await page.locator('#uninstall-view').waitFor()
  assert.equal(await text(page, 'uninstall-error'), 'Orvane Launcher is not installed for this user account.')
  assert.equal(await page.isEnabled('#uninstall'), false)
  assert.equal(await text(page, 'uninstall-path'), info.defaultDir)
  await page.click('#uninstall-cancel')
  assert.equal((await calls(page, 'close_setup')).length, 1)
})

await browser.close()
server.close()
if (failures > 0) {
  console.log(`${failures} scenario(s) failed`)
  process.exit(1)
}
