// Page boot time of the launcher's front end in headless Chromium on the web test harness: from the start of the
// navigation to the frame after the first view (Home) appears in the main area, the boot's real commands included,
// as the median of five page loads, with the version list from a loopback stand-in, with the network down (every
// service on a closed port) and with it stalled (every service on a port that accepts and never answers); and the
// size of the bundle the launcher embeds (raw and Brotli-compressed).
//   node bench/front_end_boot.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <built front-end folder>
// The built front-end folder is <build>/launcher/front_end-dist.
import fs from 'node:fs/promises'
import path from 'node:path'
import zlib from 'node:zlib'
import {
  closedPortRoot,
  launchChromium,
  pointEveryServiceAt,
  serveSilence,
  serveVersionManifest,
  startHarness,
} from '../launcher/tests/browser/harness_session.mjs'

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

const networks = [
  { name: 'version list served', start: serveVersionManifest },
  {
    name: 'network down',
    async start() {
      const endpoints = await pointEveryServiceAt(await closedPortRoot())
      return { environment: endpoints.environment, close: endpoints.remove }
    },
  },
  {
    name: 'network stalled',
    async start() {
      const silence = await serveSilence()
      const endpoints = await pointEveryServiceAt(silence.root)
      return {
        environment: endpoints.environment,
        async close() {
          await silence.release()
          await endpoints.remove()
        },
      }
    },
  },
]

const browser = await launchChromium(uiDir, chromiumProgram)
try {
  for (const network of networks) {
    const service = await network.start()
    const harness = startHarness(harnessProgram, [], service.environment)
    try {
      const address = await harness.address
      const times = []
      for (let run = 0; run < runs; run += 1) times.push(await bootTimeMs(browser, address))
      console.log(`boot to first painted view, ${network.name}: median ${median(times).toFixed(1)} ms ` +
        `(runs: ${times.map((time) => time.toFixed(1)).join(', ')} ms)`)
    } finally {
      // The stalled requests end first, so the harness need not wait for them.
      await service.close()
      await harness.stop()
    }
  }
} finally {
  await browser.close()
}
const sizes = await bundleSizes(distDir)
console.log(`embedded bundle: ${kilobytes(sizes.raw)} raw, ${kilobytes(sizes.brotli)} Brotli-compressed`)
