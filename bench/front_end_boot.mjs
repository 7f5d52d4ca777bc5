// Page boot time of the launcher's front end in headless Chromium on the web test harness: from the start of the
// navigation to the frame after the first view appears in the main area (the boot's real commands included, the
// version list from a loopback stand-in), as the median of five page loads; and the size of the bundle the
// launcher embeds (raw and Brotli-compressed).
//   node bench/front_end_boot.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <built front-end folder>
// The built front-end folder is <build>/launcher/front_end-dist.
import fs from 'node:fs/promises'
import path from 'node:path'
import zlib from 'node:zlib'
import { launchChromium, serveVersionManifest, startHarness } from '../launcher/tests/browser/harness_session.mjs'

const [harnessProgram, uiDir, chromiumProgram, distDir] = process.argv.slice(2)
const runs = 5

// Runs in the page before its own scripts: notes the time of the frame after a view first shows.
function watchFirstView() {
  const seen = () => {
    if (!document.querySelector('main section.view')) return false
    requestAnimationFrame(() => requestAnimationFrame(() => (window.__firstViewPainted = performance.now())))
    return true
  }
  const observer = new MutationObserver(() => {
    if (seen()) observer.disconnect()
  })
  observer.observe(document, { childList: true, subtree: true })
}

async function bootTimeMs(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } })
  try {
    const page = await context.newPage()
    await page.addInitScript(watchFirstView)
    await page.goto(address)
    await page.waitForFunction(() => window.__firstViewPainted !== undefined, null, { timeout: 30_000 })
    return await page.evaluate(() => window.__firstViewPainted)
  } finally {
    await context.close()
  }
}

async function bundleSizes(folder) {
  let raw = 0
  let brotli = 0
  for (const entry of await fs.readdir(folder, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile()) continue
    const body = await fs.readFile(path.join(entry.parentPath ?? entry.path, entry.name))
    raw += body.length
    brotli += zlib.brotliCompressSync(body).length
  }
  return { raw, brotli }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
const kilobytes = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`

const versionService = await serveVersionManifest()
const harness = startHarness(harnessProgram, [], versionService.environment)
const browser = await launchChromium(uiDir, chromiumProgram)
try {
  const address = await harness.address
  const times = []
  for (let run = 0; run < runs; run += 1) times.push(await bootTimeMs(browser, address))
  console.log(`boot to first painted view: median ${median(times).toFixed(1)} ms ` +
    `(runs: ${times.map((time) => time.toFixed(1)).join(', ')} ms)`)
} finally {
  await browser.close()
  await harness.stop()
  await versionService.close()
}
const sizes = await bundleSizes(distDir)
console.log(`embedded bundle: ${kilobytes(sizes.raw)} raw, ${kilobytes(sizes.brotli)} Brotli-compressed`)
