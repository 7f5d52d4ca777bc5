// The direction an element is laid out in, where it decides it itself: its dir of ltr or rtl, or for dir="auto"
// HTML's rule, which happy-dom does not apply: that of the first letter of a strong direction in its text, leaving
// out what a bdi, a script, a style, a textarea or an element with a dir of its own holds. Isolate marks
// (U+2066..U+2069) are no letters to that rule: what they enclose counts. Null where the element takes its parent's
// direction.
const letter = /\p{L}/u
const rightToLeftLetter = /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u
const skippedElements = ['BDI', 'SCRIPT', 'STYLE', 'TEXTAREA']

function autoDirection(element: Element): 'ltr' | 'rtl' | null {
  for (const node of element.childNodes) {
    if (node.nodeType === node.TEXT_NODE) {
      for (const character of node.textContent ?? '') {
        if (!letter.test(character)) continue
        return rightToLeftLetter.test(character) ? 'rtl' : 'ltr'
      }
    } else if (node.nodeType === node.ELEMENT_NODE) {
      const child = node as Element
      if (skippedElements.includes(child.tagName) || child.hasAttribute('dir')) continue
      const found = autoDirection(child)
      if (found !== null) return found
    }
  }
  return null
}

export function ownDirection(element: Element): 'ltr' | 'rtl' | null {
  const dir = element.getAttribute('dir')?.toLowerCase()
  if (dir === 'ltr' || dir === 'rtl') return dir
  return dir === 'auto' ? autoDirection(element) : null
}
