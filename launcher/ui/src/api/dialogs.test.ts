import { afterEach, describe, expect, it, vi } from 'vitest'
import { adaptInjectedHost, setHostBridge, type InjectedHost } from './bridge'
import { confirmYesNo } from './dialogs'

afterEach(() => setHostBridge(null))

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
    })
  })
})
