// Browser test of the real front end on the web test harness: the harness refuses requests without its token,
// our Host or our Origin; in headless Chromium the page gets the injected bridge and its calls round-trip
// through the real dispatcher.
//   node front_end_harness.mjs <orvane-web-harness> <launcher/ui folder> <chromium>
import assert from 'node:assert/strict'
import http from 'node:http'
import { launchChromium, openTrackedPage, serveVersionManifest, startHarness } from './harness_session.mjs'

const [harnessProgram, uiDir, chromiumProgram] = process.argv.slice(2)

// A raw request, so the test can send a Host or Origin a browser never would.
function request(url, { method = 'GET', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const call = http.request(url, { method, headers }, (response) => {
      let text = ''
      response.on('data', (chunk) => (text += chunk))
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, text }))
    })
    call.on('error', reject)
    call.end(body)
  })
}

async function checkRefusals(address) {
  const url = new URL(address)
  const origin = url.origin
  const invoke = new URL('__orvane/invoke', url)
  const body = JSON.stringify({ name: 'settings_get', args: {}, channel: 0 })
  const post = { 'Content-Type': 'application/json', Origin: origin }
  const cases = [
    ['no token', `${origin}/index.html`, {}],
    ['wrong token', `${origin}/${'0'.repeat(32)}/index.html`, {}],
    ['token as a longer segment', `${origin}${url.pathname.slice(0, -1)}x/index.html`, {}],
    ['no token on a call', `${origin}/__orvane/invoke`, { method: 'POST', headers: post, body }],
    ['foreign Host', url.href, { headers: { Host: 'attacker.example' } }],
    ['foreign Origin', url.href, { headers: { Origin: 'http://attacker.example' } }],
    ['call from a foreign Origin', invoke.href, { method: 'POST', headers: { ...post, Origin: 'http://attacker.example' }, body }],
    ['call without an Origin', invoke.href, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body }],
  ]
  for (const [name, target, options] of cases) {
    const answer = await request(target, options)
    assert.equal(answer.status, 403, `${name} must be refused`)
  }
  const page = await request(url.href)
  assert.equal(page.status, 200)
  assert.match(page.headers['content-security-policy'], /script-src 'self'/)
  assert.match(page.text, /<script src="__orvane\/bridge.js"><\/script>/)
}

async function checkPage(address) {
  const browser = await launchChromium(uiDir, chromiumProgram)
  try {
    const { page, problems } = await openTrackedPage(browser)
    page.on('console', (message) => {
      if (/Content Security Policy/.test(message.text())) problems.push(message.text())
    })
    await page.goto(address)
    await page.waitForFunction(() => document.querySelector('#app')?.children.length > 0, null, { timeout: 120_000 })
    assert.deepEqual(problems, [])

    const outcome = (name, args) =>
      page.evaluate(
        ([n, a]) => window.__ORVANE__.invoke(n, a).then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })),
        [name, args],
      )
    const info = await outcome('system_info', { refresh: false })
    assert.equal(info.ok, true, JSON.stringify(info))
    assert.equal(info.value.appVersion, '1.0.0')
    assert.match(info.value.dataDir, /OrvaneLauncher$/)
    const settings = await outcome('settings_get', {})
    assert.equal(settings.ok, true, JSON.stringify(settings))

    const unknown = await outcome('no_such_command', {})
    assert.deepEqual(unknown, {
      ok: false,
      error: { code: 'not_found', message: 'command no_such_command not found', detail: null },
    })
    const badArguments = await outcome('system_info', { refresh: 'yes' })
    assert.equal(badArguments.ok, false)
    assert.equal(typeof badArguments.error, 'string', 'an argument failure arrives as a plain text')

    const refused = await page.evaluate(() => window.__ORVANE__.shell('window:set_title', {}).catch((error) => error))
    assert.equal(refused.code, 'not_allowed')
    await request(new URL('__orvane/dialog-answers', address).href, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Origin: new URL(address).origin },
      body: '[1, "/tmp/picked"]',
    })
    const dialogs = await page.evaluate(async () => [
      await window.__ORVANE__.shell('dialog:message', { message: 'Delete?', buttons: ['Keep', 'Delete'] }),
      await window.__ORVANE__.shell('dialog:open', { directory: true }),
      await window.__ORVANE__.shell('dialog:open', {}),
    ])
    assert.deepEqual(dialogs, [1, '/tmp/picked', null])
  } finally {
    await browser.close()
  }
}

// The page boots as it loads; its version list comes from the loopback stand-in, never the internet.
const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, [], versionService.environment)
let exitCode
try {
  const address = await harness.address
  await checkRefusals(address)
  await checkPage(address)
} finally {
  exitCode = await harness.stop()
  await versionService.close()
}
assert.equal(exitCode, 0)
console.log('front end on the harness: all checks passed')
