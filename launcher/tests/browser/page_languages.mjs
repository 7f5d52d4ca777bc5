// Browser test of the page in other scripts, on the web test harness: for each language below that has a message
// table, the language is chosen in the top bar, the page's lang and dir follow (a right-to-left language puts the
// sidebar on the right, mirrors Home's hero picture and puts each version number of the Minecraft view at its row's
// right end), and Home, Instances, Minecraft and Settings are drawn in it with no character shown as the font's
// missing-glyph box. Every choice box of these views shows its whole chosen text at 1280 pixels (in English too),
// at 1024 every button of Home holds its label, and Arabic letters are never spaced apart. Screenshots of each view in each language go to the output
// folder.
//   node page_languages.mjs <orvane-web-harness> <launcher/ui folder> <chromium> <output folder>
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import path from 'node:path'
import {
  closedPortRoot,
  everyServiceAt,
  openTrackedPage,
  runBrowserTest,
  serveVersionManifest,
} from './harness_session.mjs'
import { dismissToasts, navButton } from './launcher_page.mjs'

const [harnessProgram, uiDir, chromiumProgram, outputDir] = process.argv.slice(2)
// Devanagari, Arabic, CJK, Tamil and Hangul; a language whose table is not written yet is left out.
const wantedLanguages = ['hi', 'ar', 'zh', 'ta', 'ko']
const languages = wantedLanguages.filter((code) => existsSync(path.join(uiDir, 'src/i18n/messages', `${code}.ts`)))
const views = [
  { name: 'home', label: 'Home' },
  { name: 'instances', label: 'Instances' },
  // Drawn once the version list from the manifest is in.
  { name: 'minecraft', label: 'Minecraft', drawn: '[data-testid="version-list"] .list-row' },
  { name: 'settings', label: 'Settings' },
]

// Runs in the page: every character of the page's text (and of the inputs' placeholders) that draws exactly like a
// private-use character, which no installed font has, drawn in the same font: the missing-glyph box. The
// `probe` characters are drawn too and answered apart, so the test can show that the comparison sees a box.
function missingGlyphs(probe) {
  const canvas = document.createElement('canvas')
  canvas.width = 96
  canvas.height = 96
  const context = canvas.getContext('2d', { willReadFrequently: true })
  const draw = (font, character) => {
    context.clearRect(0, 0, canvas.width, canvas.height)
    context.font = font
    context.textBaseline = 'middle'
    context.fillText(character, 16, 48)
    return context.getImageData(0, 0, canvas.width, canvas.height).data.join(',')
  }
  const fontOf = (element) => {
    const style = getComputedStyle(element)
    return `${style.fontStyle} ${style.fontWeight} 48px ${style.fontFamily}`
  }
  const used = new Map()
  const add = (font, text) => {
    const characters = used.get(font) ?? new Set()
    for (const character of text) if (!/\s/u.test(character) && !/\p{Cf}/u.test(character)) characters.add(character)
    used.set(font, characters)
  }
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement
    if (element && !element.closest('script, style')) add(fontOf(element), node.data)
  }
  for (const input of document.querySelectorAll('input[placeholder], textarea[placeholder]')) add(fontOf(input), input.placeholder)
  const missing = []
  for (const [font, characters] of used) {
    const box = draw(font, '\uE000')
    for (const character of characters) if (draw(font, character) === box) missing.push(character)
  }
  const probeFont = fontOf(document.body)
  const probeBox = draw(probeFont, '\uE000')
  const probed = probe.filter((character) => draw(probeFont, character) === probeBox)
  return { missing: [...new Set(missing)], probed, fonts: used.size }
}

// Runs in the page: how far each version number of the Minecraft view is drawn from its row's left and right ends.
const versionNumberGaps = () =>
  [...document.querySelectorAll('[data-testid="version-list"] .list-row')].map((row) => {
    const range = document.createRange()
    range.selectNodeContents(row.firstElementChild)
    const number = range.getBoundingClientRect()
    const box = row.getBoundingClientRect()
    return { number: range.toString(), left: number.left - box.left, right: box.right - number.right }
  })

// Runs in the page: each shown choice box of the main area that cuts its chosen text, measured against the same box
// sized by that text alone.
function cutChoiceBoxes() {
  const cut = []
  for (const select of document.querySelectorAll('main select')) {
    const box = select.getBoundingClientRect()
    if (box.width === 0) continue
    const probe = select.cloneNode(false)
    probe.append(new Option(select.selectedOptions[0]?.text ?? ''))
    Object.assign(probe.style, { width: 'auto', minWidth: '0', maxWidth: 'none', position: 'absolute', visibility: 'hidden' })
    select.after(probe)
    const needed = probe.getBoundingClientRect().width
    probe.remove()
    if (needed > box.width + 1) cut.push(`${select.name}: "${probe.options[0].text}" needs ${Math.ceil(needed)} pixels, has ${Math.floor(box.width)}`)
  }
  return cut
}

// Runs in the page: the label of each shown button of the main area that is drawn outside its button. Text that a
// part of the button cuts on purpose (a path with an ellipsis) is not looked at.
function spilledButtons() {
  const spilled = []
  const cutOnPurpose = (element, button) => {
    for (let at = element; at !== button; at = at.parentElement) if (getComputedStyle(at).overflowX !== 'visible') return true
    return false
  }
  for (const button of document.querySelectorAll('main button')) {
    const box = button.getBoundingClientRect()
    if (box.width === 0) continue
    const walker = document.createTreeWalker(button, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.data.trim() === '' || cutOnPurpose(node.parentElement, button)) continue
      const range = document.createRange()
      range.selectNodeContents(node)
      const text = range.getBoundingClientRect()
      const outside = text.left < box.left - 1 || text.right > box.right + 1 || text.top < box.top - 1 || text.bottom > box.bottom + 1
      if (outside) spilled.push(node.data.trim())
    }
  }
  return spilled
}

// Runs in the page: the elements whose own text has Arabic letters and that space their letters apart, which breaks
// the joins of the script.
function spacedArabic() {
  const spaced = new Set()
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const spacing = getComputedStyle(node.parentElement).letterSpacing
    if (/[\u0600-\u06ff]/.test(node.data) && spacing !== 'normal' && spacing !== '0px') spaced.add(`${node.data.trim()} (${spacing})`)
  }
  return [...spaced]
}

// The version list comes from a loopback manifest; every other service is down.
const versionService = await serveVersionManifest(everyServiceAt(await closedPortRoot()))
const endpoints = { environment: versionService.environment, remove: versionService.close }
await runBrowserTest({ harnessProgram, uiDir, chromiumProgram, outputDir, endpoints }, async (browser, address) => {
  assert.ok(languages.length > 0, 'at least one of the languages has its table')
  const { page, problems } = await openTrackedPage(browser, { viewport: { width: 1280, height: 800 } })
  await page.goto(address)
  await page.locator('.boot').waitFor({ state: 'detached' })

  // The box comparison itself: a private-use character and an unassigned one are boxes, a Latin letter is not.
  const { probed } = await page.evaluate(missingGlyphs, ['\uE001', '\u0378', 'A'])
  assert.deepEqual(probed, ['\uE001', '\u0378'], 'the comparison tells a missing glyph from a drawn one')

  // The views are reached by their place in the sidebar, which every language keeps.
  const buttons = page.locator('nav[aria-label="Launcher"] button.nav-button')
  const labels = await buttons.evaluateAll((list) => list.map((button) => button.getAttribute('aria-label')))
  for (const view of views) view.index = labels.indexOf(view.label)
  assert.ok(views.every((view) => view.index >= 0), `the sidebar has ${views.map((view) => view.label)}: ${labels}`)
  for (const label of ['Minecraft', 'Settings']) {
    await navButton(page, label).click()
    await page.locator('main select').first().waitFor()
    assert.deepEqual(await page.evaluate(cutChoiceBoxes), [], `English ${label} shows whole choices`)
  }
  await navButton(page, 'Home').click()
  const englishHome = await buttons.nth(views[0].index).innerText()

  for (const code of languages) {
    await page.locator('header.topbar select').selectOption(code)
    // The language applies once its tables have been loaded.
    await page.waitForFunction((wanted) => document.documentElement.lang === wanted, code)
    const rightToLeft = ['ar', 'ur'].includes(code)
    assert.deepEqual(
      await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]),
      [code, rightToLeft ? 'rtl' : 'ltr'],
    )
    assert.notEqual(await buttons.nth(views[0].index).innerText(), englishHome, `${code} labels the sidebar in its own words`)
    const sidebar = await page.locator('aside.sidebar').boundingBox()
    assert.equal(sidebar.x > 640, rightToLeft, `the sidebar of ${code} sits on the ${rightToLeft ? 'right' : 'left'}`)
    for (const view of views) {
      await buttons.nth(view.index).click()
      await page.locator(view.drawn ?? 'main section.view').first().waitFor()
      if ((await page.locator('.toast').count()) > 0) await dismissToasts(page)
      await page.screenshot({ path: path.join(outputDir, `${code}-${view.name}.png`) })
      if (view.name === 'home') {
        // The hero picture and its veil are mirrored together, so the fade starts where the text does.
        const [transform, layers] = await page.locator('.hero-picture').evaluate((picture) => {
          const style = getComputedStyle(picture)
          return [style.transform, style.backgroundImage]
        })
        assert.equal(transform, rightToLeft ? 'matrix(-1, 0, 0, 1, 0, 0)' : 'none', `the hero picture of ${code}`)
        assert.match(layers, /^linear-gradient\(90deg, rgba\(16, 26, 30, 0\.98\), rgba\(16, 26, 30, 0\.23\)\), url\(/)
        // The smallest window: the account card is narrowest there ("Sign in with Microsoft").
        await page.setViewportSize({ width: 1024, height: 680 })
        await page.screenshot({ path: path.join(outputDir, `${code}-home-1024.png`) })
        assert.deepEqual(await page.evaluate(spilledButtons), [], `${code} Home at 1024 keeps each label in its button`)
        await page.setViewportSize({ width: 1280, height: 800 })
      }
      if (view.name === 'minecraft') {
        // Each number starts its row: at the right end in a right-to-left language, at the left end otherwise.
        const gaps = await page.evaluate(versionNumberGaps)
        assert.ok(gaps.length > 0, `the Minecraft view of ${code} lists versions`)
        for (const gap of gaps) {
          const fromStart = rightToLeft ? gap.right : gap.left
          assert.ok(fromStart < 1, `${code}: version ${gap.number} sits at its row's start: ${JSON.stringify(gap)}`)
        }
      }
      assert.deepEqual(await page.evaluate(cutChoiceBoxes), [], `${code} ${view.name} shows whole choices`)
      if (rightToLeft) assert.deepEqual(await page.evaluate(spacedArabic), [], `${code} ${view.name} keeps its letters joined`)
      const { missing, fonts } = await page.evaluate(missingGlyphs, [])
      assert.ok(fonts > 0)
      assert.deepEqual(missing, [], `${code} ${view.name} draws every character`)
    }
  }
  assert.deepEqual(problems, [])
})
console.log(`the page in ${languages.join(', ')}: all checks passed; screenshots in ${outputDir}`)
