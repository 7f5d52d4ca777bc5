// Browser test of how the page reads to a player, on the web test harness: the start box is in the document before
// any script runs; English and German name the system, never Windows (the theme choice, the setup hint, the Java
// found in the system's folders); in Arabic a path, a size with its unit and a name with its version keep their
// left-to-right order, and the Assistant's English hint its full stop; a toast breaks a long address only after its
// slashes; and Home opens at its top after a view scrolled down. Screenshots go to the output folder.
//   node page_reading.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import path from 'node:path'
import { closedPortRoot, openTrackedPage, runBrowserTest, writeEndpointsFile } from './harness_session.mjs'
import { dismissToasts } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)

// Runs in the page: where the characters of `text` are drawn, left to right by their place in the text, in the first
// element of `selector` whose text without its direction marks holds it: [x of character 0, x of character 1, …];
// null when none does.
function drawnPositions([selector, text]) {
  for (const element of document.querySelectorAll(selector)) {
    const characters = []
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode())
      for (let at = 0; at < node.data.length; at += 1) if (!/[\u2066-\u2069]/.test(node.data[at])) characters.push([node, at])
    const at = characters.map(([node, offset]) => node.data[offset]).join('').indexOf(text)
    if (at < 0) continue
    const range = document.createRange()
    return characters.slice(at, at + text.length).map(([node, offset]) => {
      range.setStart(node, offset)
      range.setEnd(node, offset + 1)
      return range.getBoundingClientRect().left
    })
  }
  return null
}

// In reading order: every character of a left-to-right run is drawn right of the one before it.
const readsLeftToRight = (positions) => positions.every((x, index) => index === 0 || x > positions[index - 1])

// Runs in the page: the text a player can read in the main area, the options of its choice boxes included.
const mainText = () => {
  const main = document.querySelector('main')
  const options = [...main.querySelectorAll('option')].map((option) => option.textContent)
  return `${main.innerText}\n${options.join('\n')}`
}

const endpoints = await writeEndpointsFile({ vendor_meta: await closedPortRoot() })
// The machine's own Java detection, so the runtimes of the system's Java folders are listed as found there.
await runBrowserTest({ harnessProgram, uiDir, chromiumProgram, outputDir, endpoints }, async (browser, address) => {
    // The start box before the script: the document alone, with scripts off.
    const scriptless = await browser.newContext({ javaScriptEnabled: false, viewport: { width: 1024, height: 680 } })
    const { page: bare } = await openTrackedPage(scriptless)
    await bare.goto(address)
    const box = bare.locator('#app > [role="status"]')
    assert.equal(await box.isVisible(), true, 'the start box shows without the script')
    assert.match(await box.innerText(), /^Starting Orvane Launcher…\s+Reading settings and detected hardware\.$/)
    await bare.screenshot({ path: path.join(outputDir, 'start-box-without-script.png') })
    await scriptless.close()

    const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1024, height: 680 } })
    await page.goto(address)
    await page.locator('.boot').waitFor({ state: 'detached' })
    // Enough instances that the Instances view scrolls at this size.
    for (let index = 1; index <= 5; index += 1) {
      await page.evaluate(
        (args) => window.__ORVANE__.invoke('instance_create', args),
        { name: `World ${index}`, mcVersion: '1.21.4', loader: 'vanilla', loaderVersion: null, memoryMb: 2048 },
      )
    }
    // The page lists them from its next start.
    await page.reload()
    await page.locator('.boot').waitFor({ state: 'detached' })
    const buttons = page.locator('nav[aria-label="Launcher"] button.nav-button')
    const labels = await buttons.evaluateAll((list) => list.map((button) => button.getAttribute('aria-label')))
    // The views by their place in the sidebar, which every language keeps.
    const open = async (label) => {
      await buttons.nth(labels.indexOf(label)).click()
      await page.locator('main section.view').waitFor()
    }

    // A stalled version list's toast: its address breaks only after slashes, each piece on one line.
    await open('Minecraft')
    const before = await page.locator('.toast-error').count()
    await page.getByRole('button', { name: 'Refresh list' }).click()
    const toast = page.locator('.toast-error').nth(before)
    await toast.waitFor()
    await page.screenshot({ path: path.join(outputDir, 'toast.png') })
    const broken = await toast.evaluate((element) =>
      [...element.querySelectorAll('.whole')]
        .filter((piece) => piece.getClientRects().length > 1)
        .map((piece) => piece.textContent))
    assert.ok((await toast.locator('.whole').count()) > 0, 'the toast names an address')
    assert.deepEqual(broken, [], 'no host, folder or file name is cut across lines')
    await dismissToasts(page)

    // Home opens at its top after Instances was scrolled to its end.
    await open('Instances')
    await page.locator('article[data-testid="instance-card"]').nth(4).waitFor()
    const scrolled = await page.locator('main').evaluate((main) => {
      main.scrollTop = main.scrollHeight
      return main.scrollTop
    })
    assert.ok(scrolled > 0, 'the Instances view scrolls at this size')
    await open('Home')
    assert.equal(await page.locator('main').evaluate((main) => main.scrollTop), 0, 'Home opens at its top')
    await page.screenshot({ path: path.join(outputDir, 'home-after-scrolled-instances.png') })

    // The system's words in English and German, everywhere a player reads.
    const words = {
      en: { theme: 'Follow the system', javaSource: 'System' },
      de: { theme: 'Wie das System', javaSource: 'System' },
    }
    for (const [code, expected] of Object.entries(words)) {
      await page.locator('header.topbar select').selectOption(code)
      await page.waitForFunction((wanted) => document.documentElement.lang === wanted, code)
      for (const label of ['Home', 'Minecraft', 'Instances', 'Settings', 'Voxmere']) {
        await open(label)
        if (label === 'Home') await page.locator('[data-testid="java"] .badge').first().waitFor()
        const text = await page.evaluate(mainText)
        assert.doesNotMatch(text, /Windows|Program Files/, `${code} ${label} reads no Windows words`)
        if (label === 'Home') {
          const badges = await page.locator('[data-testid="java"] .badge').allInnerTexts()
          const wanted = expected.javaSource
          assert.ok(badges.includes(wanted), `${code}: the system's Java reads ${wanted}: ${badges}`)
        }
        if (label === 'Settings')
          assert.equal(await page.locator('select[name="theme"] option[value="system"]').innerText(), expected.theme)
      }
    }

    // Arabic: the data folder's path and the free memory keep their left-to-right order.
    await page.locator('header.topbar select').selectOption('ar')
    await page.waitForFunction(() => document.documentElement.dir === 'rtl')
    await open('Home')
    const dataDir = await page.evaluate(() => window.__ORVANE__.invoke('system_info', {}).then((info) => info.dataDir))
    const pathPositions = await page.evaluate(drawnPositions, ['.card-grid', dataDir])
    assert.ok(pathPositions, 'Home shows the data folder')
    assert.ok(readsLeftToRight(pathPositions), `the path ${dataDir} is drawn in its own order`)
    // Every size (free and total memory, the suggested MB) with its number before its unit, and each product name
    // before its version: the hero's Minecraft version and the newest Java runtime.
    const sizes = await page.evaluate(() =>
      [...document.querySelectorAll('.card-grid .fact')].flatMap((fact) =>
        [...fact.textContent.replace(/[\u2066-\u2069]/g, '').matchAll(/\d+(?:\.\d)? [kMG]?B/g)].map((match) => match[0])))
    assert.ok(sizes.length >= 3, `Home shows the free and total memory and the suggestion: ${sizes}`)
    const newestJava = await page.locator('[data-testid="java"] .runtime strong').first().innerText()
    const runs = [...sizes.map((size) => ['.card-grid .fact', size]), ['[data-testid="hero"]', 'Minecraft 1.21.4'],
      ['[data-testid="java"] p', newestJava]]
    for (const [selector, text] of runs) {
      const positions = await page.evaluate(drawnPositions, [selector, text])
      assert.ok(positions, `Home shows ${text}`)
      assert.ok(readsLeftToRight(positions), `${text} is drawn as written`)
    }
    await page.screenshot({ path: path.join(outputDir, 'ar-home.png') })
    // A size written into the message itself: the Minecraft view's badge.
    await open('Minecraft')
    assert.ok(readsLeftToRight(await page.evaluate(drawnPositions, ['.card-header .badge', '300 MB'])), '300 MB is drawn as written')

    // The Assistant's hint, an English paragraph from the launcher, keeps its full stop at the end of its sentence.
    const settings = await page.evaluate(() => window.__ORVANE__.invoke('settings_get', {}))
    const aiEndpoint = await closedPortRoot()
    await page.evaluate((next) => window.__ORVANE__.invoke('settings_save', { settings: next }), { ...settings, aiEndpoint })
    // The page asks for the model's status afresh, at the closed address.
    await page.reload()
    await page.locator('.boot').waitFor({ state: 'detached' })
    await open('AI Assistant')
    const hint = page.locator('.ai-missing p').first()
    await hint.waitFor()
    const ending = (await hint.innerText()).trim().slice(-4)
    assert.equal(ending.at(-1), '.', `the hint ends its sentence: ${ending}`)
    assert.ok(readsLeftToRight(await page.evaluate(drawnPositions, ['.ai-missing p', ending])), `"${ending}" is drawn as written`)
    if ((await page.locator('.toast').count()) > 0) await dismissToasts(page)
    assert.deepEqual(problems, [])
})
console.log(`the page as a player reads it: all checks passed; screenshots in ${outputDir}`)
