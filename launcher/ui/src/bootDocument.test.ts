import { describe, expect, it } from 'vitest'
import pageDocument from '../index.html?raw'
import { en } from './i18n/messages/en'

// The page's document carries the start box itself, so the window shows it before the script has run.
describe('the page document', () => {
  it('holds the start box in the mount element, in the words of the English table', () => {
    const page = new DOMParser().parseFromString(pageDocument, 'text/html')
    const box = page.querySelector('#app > [role="status"]')
    expect(box?.querySelector('strong')?.textContent).toBe(en.base['boot.starting'])
    expect(box?.querySelector('span')?.textContent).toBe(en.base['boot.reading'])
    expect(page.querySelector('#app')?.children).toHaveLength(1)
  })
})
