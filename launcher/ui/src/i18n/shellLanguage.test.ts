import { mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import type { LanguageTables } from './tables'

const tableModules = import.meta.glob<Readonly<Record<string, LanguageTables>>>('./messages/*.ts', { eager: true })
const tableOf = (code: string) => tableModules[`./messages/${code}.ts`]![code]!

// A fresh page: new modules (so nothing is left of an earlier language), the stored choice and the browser's
// languages as given, then the sidebar and top bar drawn as the shell draws them.
async function bootShell() {
  vi.resetModules()
  const i18n = await import('.')
  await i18n.initializeLanguage()
  const { default: AppSidebar } = await import('../components/AppSidebar.vue')
  const { default: AppTopBar } = await import('../components/AppTopBar.vue')
  const wrapper = mount(defineComponent({ render: () => [h(AppSidebar), h(AppTopBar)] }), { attachTo: document.body })
  // The choice applies once the language's tables have been loaded.
  const chooseInTopBar = async (code: string) => {
    await wrapper.find('header.topbar select').setValue(code)
    await vi.waitFor(() => expect(i18n.currentLanguage.value).toBe(code))
    await nextTick()
  }
  const shown = () => ({
    home: wrapper.find('nav[aria-label="Launcher"]').text().includes(tableOf(i18n.currentLanguage.value).base['nav.home']!),
    count: wrapper.find('header.topbar .chip').text(),
    minimize: wrapper.find('header.topbar .window-buttons button').attributes('aria-label'),
  })
  return { i18n, wrapper, chooseInTopBar, shown }
}

afterEach(() => {
  document.body.innerHTML = ''
  window.localStorage.clear()
  document.documentElement.removeAttribute('dir')
  document.documentElement.removeAttribute('lang')
})

describe('the shell in another language', () => {
  it('redraws every text of the sidebar and top bar at once when the language changes', async () => {
    const { chooseInTopBar, shown } = await bootShell()
    for (const code of ['zh', 'hi', 'ar', 'en']) {
      await chooseInTopBar(code)
      const tables = tableOf(code)
      expect(shown()).toEqual({
        home: true,
        // Right-to-left text holds the figure as a run of its own.
        count: tables.base['topbar.instances']!.replace('{count}', code === 'ar' ? '\u20680\u2069' : '0'),
        minimize: tables.window['window.minimize'],
      })
    }
  })

  it.each(['ar', 'ur'])('turns the page right to left for %s at once, and back for English', async (code) => {
    const { chooseInTopBar } = await bootShell()
    await chooseInTopBar(code)
    expect([document.documentElement.dir, document.documentElement.lang]).toEqual(['rtl', code])
    await chooseInTopBar('en')
    expect([document.documentElement.dir, document.documentElement.lang]).toEqual(['ltr', 'en'])
  })

  it('boots in the language chosen before, over the browser languages', async () => {
    const first = await bootShell()
    await first.chooseInTopBar('ur')
    first.wrapper.unmount()
    expect(window.localStorage.getItem('orvane.locale')).toBe('ur')

    const next = await bootShell()
    expect(next.i18n.currentLanguage.value).toBe('ur')
    expect([document.documentElement.dir, document.documentElement.lang]).toEqual(['rtl', 'ur'])
    expect(next.shown().home).toBe(true)
    expect(next.i18n.translate('nav.settings')).toBe(tableOf('ur').base['nav.settings'])
  })

  it('reads each table under its own code', async () => {
    const { i18n } = await bootShell()
    for (const file of Object.keys(tableModules)) {
      const code = file.slice('./messages/'.length, -'.ts'.length)
      await i18n.setLanguage(code)
      const tables = tableOf(code)
      const sample = { ...tables.base, ...tables.window, ...tables.sections.servers }
      for (const [key, text] of Object.entries(sample)) expect(i18n.translate(key), `${code} ${key}`).toBe(text)
    }
  })
})
