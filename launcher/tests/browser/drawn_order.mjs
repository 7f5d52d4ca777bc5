// How the page draws mixed right-to-left and left-to-right text, measured in the page from the boxes of its
// characters. drawnOrderFaults runs in the page (a browser's evaluate, or as source in the launcher's own window),
// so it uses nothing outside its own body.

// Runs in the page: what the main area draws out of order, as readable lines.
// `reversedRuns`: each left-to-right run whose characters are not drawn left to right ("4096 MB" drawn as
// "MB 4096", "mods/" as "/mods", "2026-12-15" as "15-12-2026", "0.9.0 → 1.0.0" as "1.0.0 → 0.9.0"). A run is a
// Latin word, number, date, version, path or file name (a full stop or colon that ends it ends a sentence, not the
// run), or several joined by single blanks or an arrow.
// `misplacedMarks`: each sentence mark (a full stop, question or exclamation mark before a blank or the text's end)
// right after such a run and drawn on the wrong side of it. The mark ends the text of its block, or of the element
// that isolates it within the block (a `dir`, a bdi, an isolated run). A text that holds right-to-left letters is a
// right-to-left sentence, whose mark belongs left of the run: "يكون white-list=true." drawn with the mark between
// the two words ends the sentence before the setting. A text in Latin letters only (the player's own English, a
// message the launcher words in English) reads left to right, its mark right of the run: "How do I install
// Fabric?" drawn with the "?" first is drawn as a right-to-left line.
// The text of one block (an element not drawn inline) is read as one, across its inline elements; only characters
// on one line are compared.
export function drawnOrderFaults() {
  const word = String.raw`[./~]*[A-Za-z0-9](?:[A-Za-z0-9._%+/:~-]*[A-Za-z0-9%+/])?`
  const run = new RegExp(`${word}(?:(?: | → )${word})*`, 'g')
  // Isolating marks around a value (U+2066 to U+2069) are not drawn: a mark before one still ends the text.
  const runAndMark = new RegExp(`${word}(?:[ =]${word})*([.?!])(?=[\\s\u2066-\u2069]|$)`, 'g')
  const rightToLeftLetter = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/
  const blockOf = (element) => {
    let at = element
    while (at.parentElement && getComputedStyle(at).display === 'inline') at = at.parentElement
    return at
  }
  const sentenceOf = (element) => {
    let at = element
    for (;;) {
      const style = getComputedStyle(at)
      const isolates = at.hasAttribute('dir') || at.localName === 'bdi' || /isolate|plaintext/.test(style.unicodeBidi)
      if (isolates || style.display !== 'inline' || !at.parentElement) return at.textContent
      at = at.parentElement
    }
  }
  const pieces = []
  const walker = document.createTreeWalker(document.querySelector('main'), NodeFilter.SHOW_TEXT)
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement
    if (element.closest('option, script, style, textarea') || element.getClientRects().length === 0) continue
    const block = blockOf(element)
    const last = pieces.at(-1)
    if (last?.block === block) last.nodes.push(node)
    else pieces.push({ block, nodes: [node] })
  }
  const range = document.createRange()
  // At the edge of a run of the other direction, WebKit gives a character's range an empty box where that run
  // starts besides the character's own: their union spans the whole run.
  const drawnAt = ([node, offset]) => {
    range.setStart(node, offset)
    range.setEnd(node, offset + 1)
    return [...range.getClientRects()].find((box) => box.width > 0) ?? range.getBoundingClientRect()
  }
  const onLineOf = (box, other) => Math.abs(box.top - other.top) < other.height / 2
  const reversedRuns = []
  const misplacedMarks = []
  for (const { nodes } of pieces) {
    const characters = nodes.flatMap((node) => [...node.data].map((_, offset) => [node, offset]))
    const text = characters.map(([node, offset]) => node.data[offset]).join('')
    const quoted = `"${text.replace(/\s+/g, ' ').trim()}"`
    for (const match of text.matchAll(run)) {
      const boxes = characters.slice(match.index, match.index + match[0].length).map(drawnAt)
      const backwards = boxes.some((box, index) => {
        const before = boxes[index - 1]
        if (!before || box.width === 0 || before.width === 0) return false
        return onLineOf(box, before) && box.left < before.left - 0.5
      })
      if (backwards) reversedRuns.push(`"${match[0]}" in ${quoted}`)
    }
    for (const match of text.matchAll(runAndMark)) {
      const markAt = match.index + match[0].length - 1
      const rightToLeft = rightToLeftLetter.test(sentenceOf(characters[markAt][0].parentElement))
      const mark = drawnAt(characters[markAt])
      const runEnd = drawnAt(characters[markAt - 1])
      if (mark.width === 0 || !onLineOf(mark, runEnd)) continue
      const runBoxes = characters
        .slice(match.index, markAt)
        .map(drawnAt)
        .filter((box) => box.width > 0 && onLineOf(box, runEnd))
      // By the boxes' middles: neighbouring glyphs' boxes overlap by a pixel.
      const middle = (box) => box.left + box.width / 2
      const wrongSide = rightToLeft
        ? runBoxes.some((box) => middle(mark) > middle(box))
        : runBoxes.some((box) => middle(mark) < middle(box))
      if (wrongSide) misplacedMarks.push(`"${match[1]}" after "${match[0].slice(0, -1)}" in ${quoted}`)
    }
  }
  return { reversedRuns, misplacedMarks }
}
