// Browser test of the launcher's shell at the window sizes players use, on the web test harness: at each size the
// sidebar, the top bar, the toasts and the instance cards keep everything inside their boxes (a long unbroken
// instance name, a toast carrying a long address, the account footer at the bottom of the sidebar), toasts raised
// one after another cover no more than the newest until pointed at, and below
// 1024 pixels the sidebar narrows to icons; Home's hero row stacks when the view, not the window, is narrow.
// Screenshots of every size go to the output folder.
//   node screen_sizes.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import path from 'node:path'
import {
  closedPortRoot,
  openTrackedPage,
  runBrowserTest,
  writeEndpointsFile,
} from './harness_session.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
// 1024 by 680 is the real window's smallest size.
const sizes = [
  { width: 1280, height: 800, narrow: false },
  { width: 1024, height: 680, narrow: false },
  { width: 1000, height: 700, narrow: true },
  { width: 900, height: 700, narrow: true },
  { width: 860, height: 700, narrow: true },
]
const longName = 'Survival_with_the_whole_family_and_friends_on_the_big_server'

// Runs in the page: every visible element of the checked parts that leaves its part's box or the window, or whose
// text runs out of its own box. What an element scrolls or cuts on purpose (an ellipsis) is not looked into.
function overflowingElements() {
  const parts = document.querySelectorAll('aside.sidebar, header.topbar, .toast, article[data-testid="instance-card"]')
  const found = []
  const describe = (element) => `${element.tagName.toLowerCase()}.${[...element.classList].join('.')}`
  const inside = (inner, outer) =>
    inner.left >= outer.left - 1 && inner.right <= outer.right + 1 && inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1
  const windowBox = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }
  for (const part of parts) {
    const partBox = part.getBoundingClientRect()
    // Cards scroll with the main area, so only their sides must stay in the window.
    const shown = part.matches('article') ? { ...windowBox, top: partBox.top, bottom: partBox.bottom } : windowBox
    if (!inside(partBox, shown)) found.push(`${describe(part)} leaves the window`)
    const visit = (element) => {
      const style = getComputedStyle(element)
      if (style.display === 'none' || style.visibility === 'hidden') return
      const box = element.getBoundingClientRect()
      if (element !== part && box.width > 0 && !inside(box, partBox)) found.push(`${describe(element)} leaves ${describe(part)}`)
      const clips = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis'
      if (!clips && element.clientWidth > 0 && element.scrollWidth > element.clientWidth + 1)
        found.push(`${describe(element)} has text running out`)
      if (clips && element !== part) return
      for (const child of element.children) visit(child)
    }
    visit(part)
  }
  return found
}

// Runs in the page: how many pixels of the window's height the toasts cover together, the newest one's height and
// the sum of all their heights.
function toastRoom() {
  const boxes = [...document.querySelectorAll('.toast')].map((toast) => toast.getBoundingClientRect())
  const top = Math.min(...boxes.map((box) => box.top))
  const bottom = Math.max(...boxes.map((box) => box.bottom))
  const heights = boxes.reduce((sum, box) => sum + box.height, 0)
  return { count: boxes.length, covered: bottom - top, newest: boxes.at(-1).height, heights }
}

const longRoot = `${await closedPortRoot()}/${'a-very-long-mirror-path-segment-without-any-break-'.repeat(3)}`
const endpoints = await writeEndpointsFile({ vendor_meta: longRoot })
await runBrowserTest({ harnessProgram, uiDir, chromiumProgram, outputDir, endpoints }, async (browser, address) => {
  const { page, problems } = await openTrackedPage(browser, { viewport: sizes[0] })
  await page.goto(address)
  await page.locator('main section.view').waitFor()
  await page.evaluate(
    (args) => window.__ORVANE__.invoke('instance_create', args),
    { name: longName, mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null, memoryMb: 2048 },
  )
  for (const size of sizes) {
    const label = `${size.width}x${size.height}`
    await page.setViewportSize(size)
    await page.locator('nav[aria-label="Launcher"] button[aria-label="Minecraft"]').click()
    const before = await page.locator('.toast-error').count()
    await page.getByRole('button', { name: 'Refresh list' }).click()
    await page.locator('.toast-error').nth(before).waitFor()
    // A second failure: the older toast waits behind the newest, so together they cover no more of the view than
    // the newest and the edge of the other; pointing at them lays them all out.
    await page.mouse.move(0, 0)
    await page.getByRole('button', { name: 'Refresh list' }).click()
    await page.locator('.toast-error').nth(before + 1).waitFor()
    const deck = await page.evaluate(toastRoom)
    assert.ok(deck.covered <= deck.newest + 21, `${deck.count} toasts at ${label} cover ${deck.covered} pixels, the newest ${deck.newest}`)
    await page.locator('.toast').last().hover()
    const laidOut = await page.evaluate(toastRoom)
    assert.ok(laidOut.covered >= laidOut.heights, `pointed at, the toasts at ${label} show whole: ${JSON.stringify(laidOut)}`)
    await page.mouse.move(0, 0)
    await page.locator('nav[aria-label="Launcher"] button[aria-label="Instances"]').click()
    await page.getByRole('button', { name: 'Refresh' }).click()
    await page.locator('article[data-testid="instance-card"]').first().waitFor()
    await page.screenshot({ path: path.join(outputDir, `instances-${label}.png`) })
    assert.deepEqual(await page.evaluate(overflowingElements), [], `nothing overflows at ${label}`)
    const sidebarWidth = (await page.locator('aside.sidebar').boundingBox()).width
    assert.equal(sidebarWidth < 100, size.narrow, `the sidebar at ${label} is ${sidebarWidth} pixels wide`)
    assert.equal(await page.locator('.account-dot').isVisible(), true, `the account footer shows at ${label}`)
    assert.equal(await page.locator('.account-text').isVisible(), !size.narrow)
    await page.evaluate(() => document.querySelectorAll('.toast').forEach((toast) => toast.click()))
  }

  // Home's hero row is one column exactly when the view itself is narrower than 690 pixels: at 780 the window is
  // wider than that, the view is not.
  await page.locator('nav[aria-label="Launcher"] button[aria-label="Home"]').click()
  await page.locator('[data-testid="hero"]').waitFor()
  for (const width of [1280, 1024, 860, 780]) {
    await page.setViewportSize({ width, height: 700 })
    const { viewWidth, stacked } = await page.evaluate(() => {
      const hero = document.querySelector('[data-testid="hero"]').getBoundingClientRect()
      const account = document.querySelector('[data-testid="account"]').getBoundingClientRect()
      const view = document.querySelector('section.view').getBoundingClientRect()
      return { viewWidth: view.width, stacked: account.top >= hero.bottom }
    })
    assert.equal(stacked, viewWidth < 690, `the hero row at ${width} (view ${viewWidth} pixels wide)`)
    if (width === 780) assert.equal(stacked, true, `the view at 780 is ${viewWidth} pixels wide`)
  }
  assert.deepEqual(problems, [])
})
console.log(`the shell at every window size: all checks passed; screenshots in ${outputDir}`)
