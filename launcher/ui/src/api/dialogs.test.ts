import { afterEach, describe, expect, it, vi } from 'vitest'
import { adaptInjectedHost, setHostBridge, type InjectedHost } from './bridge'
import { chooseFile, chooseFiles, confirmYesNo } from './dialogs'
import { setLanguage } from '../i18n'

afterEach(async () => {
  setHostBridge(null)
  await setLanguage('en')
})

describe('confirmYesNo', () => {
  it.each([
    { answer: 0, confirmed: true },
    { answer: 1, confirmed: false },
    { answer: null, confirmed: false },
    { answer: '0', confirmed: false },
  ])('asks the shell for a Yes/No box and confirms only on Yes (answer $answer)', async ({ answer, confirmed }) => {
    const shell = vi.fn(async () => answer)
    const injected: InjectedHost = { invoke: vi.fn(), listen: vi.fn(() => () => {}), shell }
    setHostBridge(adaptInjectedHost(injected))

    expect(await confirmYesNo('Remove instance', 'Remove "A"?')).toBe(confirmed)
    expect(shell).toHaveBeenCalledWith('dialog:message', {
      title: 'Remove instance',
      message: 'Remove "A"?',
      level: 'warning',
      buttons: ['Yes', 'No'],
      direction: 'ltr',
    })
  })

  // The box said Yes and No in English whatever the page's language, and kept Yes on the left in Arabic and Urdu.
  it.each([
    { language: 'ar', buttons: ['نعم', 'لا'], direction: 'rtl' },
    { language: 'ur', buttons: ['ہاں', 'نہیں'], direction: 'rtl' },
    { language: 'fr', buttons: ['Oui', 'Non'], direction: 'ltr' },
    { language: 'ja', buttons: ['はい', 'いいえ'], direction: 'ltr' },
  ])('names the buttons in the page language and reads in its direction ($language)', async ({ language, buttons, direction }) => {
    const shell = vi.fn(async () => 0)
    setHostBridge(adaptInjectedHost({ invoke: vi.fn(), listen: vi.fn(() => () => {}), shell }))
    await setLanguage(language)

    expect(await confirmYesNo('?', 'Delete?')).toBe(true)
    expect(shell).toHaveBeenCalledWith('dialog:message', expect.objectContaining({ buttons, direction }))
  })
})

describe('chooseFile', () => {
  it.each([
    { answer: '/home/steve/crash.txt', chosen: '/home/steve/crash.txt' },
    { answer: null, chosen: null },
    { answer: ['/a', '/b'], chosen: null },
  ])('asks the shell for one file through one filter (answer $answer)', async ({ answer, chosen }) => {
    const shell = vi.fn(async () => answer)
    const injected: InjectedHost = { invoke: vi.fn(), listen: vi.fn(() => () => {}), shell }
    setHostBridge(adaptInjectedHost(injected))

    expect(await chooseFile('Choose a log', { name: 'Logs', extensions: ['txt', 'log'] })).toBe(chosen)
    expect(shell).toHaveBeenCalledWith('dialog:open', {
      title: 'Choose a log',
      filters: [{ name: 'Logs', extensions: ['txt', 'log'] }],
    })
  })
})

describe('chooseFiles', () => {
  it.each([
    { answer: ['/home/steve/a.jar', '/home/steve/b.jar'], chosen: ['/home/steve/a.jar', '/home/steve/b.jar'] },
    { answer: null, chosen: null },
    { answer: [], chosen: null },
    { answer: '/a.jar', chosen: null },
    { answer: ['/a.jar', 7], chosen: ['/a.jar'] },
  ])('asks the shell for several files through one filter (answer $answer)', async ({ answer, chosen }) => {
    const shell = vi.fn(async () => answer)
    const injected: InjectedHost = { invoke: vi.fn(), listen: vi.fn(() => () => {}), shell }
    setHostBridge(adaptInjectedHost(injected))

    expect(await chooseFiles('Add mods', { name: 'Mods', extensions: ['jar'] })).toEqual(chosen)
    expect(shell).toHaveBeenCalledWith('dialog:open', {
      title: 'Add mods',
      filters: [{ name: 'Mods', extensions: ['jar'] }],
      multiple: true,
    })
  })
})
