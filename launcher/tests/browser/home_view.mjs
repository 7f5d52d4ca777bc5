// Browser test of the Home view on the web test harness, against the real command layer and a loopback TLS
// stand-in for the Microsoft identity platform, Xbox Live, the game services and the Java catalogue, reached through
// their real addresses: the offline player name saved and kept, a device-code sign-in (the code shown, copied,
// waited for, then the account from the services), the sign-in and an instance made meanwhile in the recent
// activity, a Java runtime downloaded from the Java card, and the account forgotten. Screenshots of Home in both
// themes go to the output folder.
//   node home_view.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import fs from 'node:fs/promises'
import { execFileSync } from 'node:child_process'
import crypto from 'node:crypto'
import os from 'node:os'
import path from 'node:path'
import { launchChromium, openTrackedPage, startHarness } from './harness_session.mjs'
import { dismissToasts, navButton } from './launcher_page.mjs'
import { startTlsFake } from './tls_fake.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
const userCode = 'WXYZ-2345'

const javaMajor = 21
const javaRelease = 'jdk-21.0.5+11'
const javaPackagePath = '/adoptium/temurin21-binaries/releases/download/jdk-21.0.5-11/OpenJDK21U-jdk_x64_linux_hotspot.tar.gz'
const machineJava = '/usr/lib/jvm/java-17-openjdk-amd64/bin/java'

// A JDK archive as the catalogue serves it; its java hands over to the machine's JDK so the detection after the
// install finds a working runtime.
async function buildJdkArchive(folder) {
  const home = path.join(folder, javaRelease)
  await fs.mkdir(path.join(home, 'bin'), { recursive: true })
  await fs.writeFile(path.join(home, 'bin', 'java'), `#!/bin/sh\nexec ${machineJava} "$@"\n`, { mode: 0o755 })
  await fs.writeFile(path.join(home, 'release'), 'JAVA_VERSION="21.0.5"\n')
  const archive = path.join(folder, 'jdk.tar.gz')
  execFileSync('tar', ['-czf', archive, '-C', folder, javaRelease])
  return fs.readFile(archive)
}

// The identity platform, Xbox Live, the game services, the version manifest and the Java catalogue behind their
// real names. The token endpoint answers "authorization_pending" until the test approves, so the page is looked
// at while it waits.
function serviceAnswers(jdk) {
  let approved = false
  const requests = []
  const sha256 = crypto.createHash('sha256').update(jdk).digest('hex')
  const json = (status, body) => [status, 'application/json', JSON.stringify(body)]
  const answers = {
    'POST login.microsoftonline.com/consumers/oauth2/v2.0/devicecode': () => json(200, {
      device_code: 'browser-device-code', user_code: userCode, verification_uri: 'https://www.microsoft.com/link',
      expires_in: 900, interval: 1, message: `Enter ${userCode}`,
    }),
    'POST login.microsoftonline.com/consumers/oauth2/v2.0/token': () => (approved
      ? json(200, { access_token: 'browser-ms-token', refresh_token: 'browser-refresh-token', expires_in: 3600 })
      : json(400, { error: 'authorization_pending' })),
    'POST user.auth.xboxlive.com/user/authenticate': () => json(200, { Token: 'xbl', DisplayClaims: { xui: [{ uhs: 'uhs-1' }] } }),
    'POST xsts.auth.xboxlive.com/xsts/authorize': () =>
      json(200, { Token: 'xsts', DisplayClaims: { xui: [{ uhs: 'uhs-1', xid: '2535400000000009' }] } }),
    'POST api.minecraftservices.com/authentication/login_with_xbox': () => json(200, { access_token: 'browser-game-token' }),
    'GET api.minecraftservices.com/minecraft/profile': () =>
      json(200, { id: '7d3c0f1e2d3c4b5a69788796a5b4c3d2', name: 'Tester', skins: [], capes: [] }),
    'GET piston-meta.mojang.com/mc/game/version_manifest_v2.json': () =>
      json(200, { latest: { release: '1.21.4', snapshot: '1.21.4' }, versions: [] }),
    [`GET api.adoptium.net/v3/assets/latest/${javaMajor}/hotspot`]: () => json(200, [{
      binary: { architecture: 'x64', os: 'linux', image_type: 'jdk',
        package: { name: 'OpenJDK21U-jdk_x64_linux_hotspot.tar.gz', size: jdk.length, checksum: sha256,
          link: `https://github.com${javaPackagePath}` } },
      release_name: javaRelease, vendor: 'eclipse',
    }]),
    [`GET github.com${javaPackagePath}`]: () => [200, 'application/octet-stream', jdk],
  }
  const handler = (request, response) => {
    const key = `${request.method} ${request.headers.host}${new URL(request.url, 'https://fake').pathname}`
    requests.push(key)
    request.resume()
    request.on('end', () => {
      const [status, type, body] = answers[key]?.() ?? json(404, {})
      response.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body) })
      response.end(body)
    })
  }
  return { handler, requests, approve: () => { approved = true } }
}

const serviceHosts = ['login.microsoftonline.com', 'user.auth.xboxlive.com', 'xsts.auth.xboxlive.com',
  'api.minecraftservices.com', 'piston-meta.mojang.com', 'api.adoptium.net', 'github.com']

async function screenshot(page, name) {
  await dismissToasts(page).catch(() => {})
  await page.screenshot({ path: path.join(outputDir, `${name}.png`) })
}

const accountCard = (page) => page.locator('[data-testid="account"]')

async function checkOfflineName(page) {
  const field = accountCard(page).locator('input[name="playerName"]')
  await field.fill('ab')
  assert.equal(await accountCard(page).getByRole('button', { name: 'Save' }).isDisabled(), true)
  await accountCard(page).getByText('3–16 letters, digits or underscores.').waitFor()
  await field.fill('Steve_01')
  await field.press('Enter')
  await page.locator('.toast-success', { hasText: 'Settings saved' }).waitFor()
  const saved = await page.evaluate(() => window.__ORVANE__.invoke('settings_get', {}))
  assert.equal(saved.offlineUsername, 'Steve_01')
  await page.reload()
  await page.locator('.boot').waitFor({ state: 'detached' })
  assert.equal(await accountCard(page).locator('input[name="playerName"]').inputValue(), 'Steve_01')
}

// An entry the launcher records while the page is open (an instance made behind Home's back) is listed when Home is
// shown again, without a restart.
async function checkActivityLive(page) {
  await page.evaluate(
    (args) => window.__ORVANE__.invoke('instance_create', args),
    { name: 'Made meanwhile', mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null, memoryMb: 2048 },
  )
  await navButton(page, 'Instances').click()
  await navButton(page, 'Home').click()
  await page.locator('[data-testid="activity"]', { hasText: 'Made meanwhile' }).waitFor()
}

async function checkSignIn(page, services) {
  await dismissToasts(page).catch(() => {})
  await accountCard(page).getByRole('button', { name: 'Sign in with Microsoft' }).click()
  const code = accountCard(page).locator('[data-testid="user-code"]')
  await code.waitFor()
  assert.equal(await code.innerText(), userCode)
  await accountCard(page).getByText('Waiting for Microsoft…').waitFor()
  assert.equal(await accountCard(page).locator('a').getAttribute('href'), 'https://www.microsoft.com/link')
  await accountCard(page).getByRole('button', { name: 'Copy code' }).click()
  await page.locator('.toast-info', { hasText: 'Code copied' }).waitFor()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), userCode)
  await screenshot(page, 'home-signing-in')

  services.approve()
  await accountCard(page).locator('.badge', { hasText: 'Signed in' }).waitFor()
  const card = await accountCard(page).innerText()
  assert.match(card, /Tester/)
  assert.match(card, /Session sealed on this computer\./)
  assert.match(card, /7d3c0f1e/)
  await page.locator('[data-testid="activity"]', { hasText: 'signed in as Tester' }).waitFor()
  assert.match(await page.locator('[data-testid="activity"]').innerText(), /session saved/)
  const status = await page.evaluate(() => window.__ORVANE__.invoke('auth_status', {}))
  assert.deepEqual(status, { uuid: '7d3c0f1e2d3c4b5a69788796a5b4c3d2', name: 'Tester', xuid: '2535400000000009', persistent: true, sessionActive: true })
}

async function screenshotBothThemes(page) {
  for (const choice of ['dark', 'light']) {
    const settings = await page.evaluate(() => window.__ORVANE__.invoke('settings_get', {}))
    await page.evaluate((next) => window.__ORVANE__.invoke('settings_save', { settings: next }), { ...settings, theme: choice })
    await page.reload()
    await page.locator('.boot').waitFor({ state: 'detached' })
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), choice)
    // The session lives in the launcher, not the page: a reload still shows the account signed in.
    await accountCard(page).locator('.badge', { hasText: 'Signed in' }).waitFor()
    await page.locator('[data-testid="activity"]', { hasText: 'signed in as Tester' }).waitFor()
    await screenshot(page, `home-account-${choice}`)
  }
}

async function checkJavaDownload(page, services) {
  await dismissToasts(page).catch(() => {})
  const java = page.locator('[data-testid="java"]')
  await java.getByRole('button', { name: `Download Java ${javaMajor} (Temurin)` }).click()
  await page.locator('.toast-success', { hasText: `Java ${javaMajor} installed` }).waitFor()
  assert.ok(services.requests.includes(`GET github.com${javaPackagePath}`), 'the package came from the catalogue')
  // The stand-in's java is the machine's JDK 17, which the detection reports as the launcher's own runtime.
  await java.locator('.runtime', { hasText: 'launcher' }).first().waitFor()
  await java.getByRole('button', { name: `Download Java ${javaMajor} (Temurin)` }).waitFor()
}

async function checkForget(page) {
  await accountCard(page).getByRole('button', { name: 'Forget account' }).click()
  await accountCard(page).locator('input[name="playerName"]').waitFor()
  assert.equal(await page.evaluate(() => window.__ORVANE__.invoke('auth_status', {})), null)
}

await fs.rm(outputDir, { recursive: true, force: true })
await fs.mkdir(outputDir, { recursive: true })
const dataDir = await fs.mkdtemp(path.join(os.tmpdir(), 'orvane-home-'))
const services = serviceAnswers(await buildJdkArchive(dataDir))
const fake = await startTlsFake(serviceHosts, services.handler)
const harness = startHarness(harnessProgram, ['--data', path.join(dataDir, 'launcher'), ...fake.harnessArgs])
let browser
let exitCode
try {
  const address = await harness.address
  browser = await launchChromium(uiDir, chromiumProgram)
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 }, permissions: ['clipboard-read', 'clipboard-write'] })
  const { page, problems } = await openTrackedPage(context)
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })
  try {
    await checkOfflineName(page)
    await checkActivityLive(page)
    await checkSignIn(page, services)
    await checkJavaDownload(page, services)
    await screenshotBothThemes(page)
    await checkForget(page)
  } catch (failure) {
    await page.screenshot({ path: path.join(outputDir, 'failure.png') }).catch(() => {})
    throw failure
  }
  assert.deepEqual(problems, [])
  assert.ok(services.requests.includes('GET api.minecraftservices.com/minecraft/profile'), 'the sign-in reached the game services')
} finally {
  await browser?.close()
  exitCode = await harness.stop()
  await fake.close()
  await fs.rm(dataDir, { recursive: true, force: true })
}
assert.equal(exitCode, 0, 'the harness ends cleanly')
console.log(`home view on the harness: all checks passed; screenshots in ${outputDir}`)
