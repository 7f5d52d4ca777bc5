import { describe, expect, it } from 'vitest'
import { sampleSettings } from './testing/records'
import { resolveTheme } from './theme'

describe('resolveTheme', () => {
  it.each([
    { theme: null, prefersLight: true, expected: 'dark' },
    { theme: 'dark' as const, prefersLight: true, expected: 'dark' },
    { theme: 'light' as const, prefersLight: false, expected: 'light' },
    { theme: 'system' as const, prefersLight: true, expected: 'light' },
    { theme: 'system' as const, prefersLight: false, expected: 'dark' },
  ])('$theme with a light preference $prefersLight is $expected', ({ theme, prefersLight, expected }) => {
    const settings = theme === null ? null : sampleSettings({ theme })
    expect(resolveTheme(settings, prefersLight)).toBe(expected)
  })
})
