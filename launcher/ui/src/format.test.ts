import { afterEach, describe, expect, it } from 'vitest'
import { breakPieces, formatBytes, formatPlaytime, formatTimestamp, paragraphDirection, systemLine } from './format'
import { setLanguage } from './i18n'

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 kB'],
    [1536, '1.5 kB'],
    [10240, '10 kB'],
    [12582912, '12 MB'],
    [2 * 1024 ** 4, '2048 GB'],
    [5 * 1024 ** 4, '5120 GB'],
  ])('%d bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text)
  })
})

describe('formatTimestamp', () => {
  it('turns the first T into a blank and drops the first Z', () => {
    expect(formatTimestamp('2026-01-02T03:04:05Z')).toBe('2026-01-02 03:04:05')
  })
})

describe('formatPlaytime', () => {
  afterEach(() => setLanguage('en'))

  // The units were written into the code: Arabic read "0s".
  it.each([
    { language: 'en', texts: ['0s', '59s', '1m', '10m', '59m', '1h 0m', '1h 2m'] },
    { language: 'ar', texts: ['0 ث', '59 ث', '1 د', '10 د', '59 د', '1 س 0 د', '1 س 2 د'] },
    { language: 'de', texts: ['0 Sek.', '59 Sek.', '1 Min.', '10 Min.', '59 Min.', '1 Std. 0 Min.', '1 Std. 2 Min.'] },
  ])('uses seconds, then minutes, then hours and minutes, in the units of $language', async ({ language, texts }) => {
    await setLanguage(language)
    const shown = [0, 59, 60, 600, 3599, 3600, 3725].map(formatPlaytime)
    expect(shown.map((text) => text.replace(/[\u2068\u2069]/g, ''))).toEqual(texts)
  })
})

describe('systemLine', () => {
  it.each([
    ['Debian GNU/Linux', 'Debian GNU/Linux 12 (bookworm)', 'Debian GNU/Linux 12 (bookworm)'],
    ['Fedora Linux', 'Fedora Linux 41 (Workstation Edition)', 'Fedora Linux 41 (Workstation Edition)'],
    ['linux', 'Linux 6.1.0-28-amd64', 'linux Linux 6.1.0-28-amd64'],
    ['Arch Linux', 'unknown', 'Arch Linux unknown'],
  ])('%s with %s reads %s', (os, osVersion, line) => {
    expect(systemLine(os, osVersion)).toBe(line)
  })
})

describe('breakPieces', () => {
  const shown = (text: string) =>
    breakPieces(text)
      .map((piece) => `${piece.breakBefore ? '|' : ''}${piece.whole ? `[${piece.text}]` : piece.text}`)
      .join('')

  it.each([
    {
      case: 'an address breaks only after its slashes; host and file name stay whole',
      text: 'GET https://piston-meta.mojang.com/mc/game/version_manifest_v2.json timed out',
      pieces: 'GET [https://]|[piston-meta.mojang.com/]|[mc/]|[game/]|[version_manifest_v2.json] timed out',
    },
    {
      case: 'a path does too, and a piece longer than any line is left to break',
      text: '/home/player/.local/share/a-very-long-mirror-path-segment-without-any-break',
      pieces: '[/]|[home/]|[player/]|[.local/]|[share/]|a-very-long-mirror-path-segment-without-any-break',
    },
    { case: 'plain words are left to the line', text: 'Install failed', pieces: 'Install failed' },
    { case: 'other scripts keep their own breaking', text: '无法连接 piston-meta.mojang.com', pieces: '无法连接 [piston-meta.mojang.com]' },
  ])('$case', ({ text, pieces }) => {
    expect(shown(text)).toBe(pieces)
    expect(breakPieces(text).map((piece) => piece.text).join('')).toBe(text)
  })
})

describe('paragraphDirection', () => {
  it.each([
    { case: 'an Arabic sentence opening with a Latin name set into it', text: '"\u2068Survival\u2069" قيد التشغيل بالفعل.', direction: 'rtl' },
    { case: 'a German sentence opening with an Arabic name set into it', text: '"\u2068البقاء\u2069" läuft bereits.', direction: 'ltr' },
    { case: 'a path before the words', text: '\u2066/data/a\u2069 محفوظ', direction: 'rtl' },
    { case: 'an isolate inside another, closed in turn', text: '\u2068a \u2066b\u2069 c\u2069 د', direction: 'rtl' },
    { case: 'a sentence of the launcher, in English', text: 'Java 17 is too old', direction: 'ltr' },
    { case: 'a right-to-left mark first', text: '\u200f42 MB', direction: 'rtl' },
    { case: 'figures and marks alone', text: '12 · 3.5%', direction: null },
    { case: 'a name alone', text: '\u2068Survival\u2069', direction: null },
    { case: 'an isolate left open', text: '\u2067ب c', direction: null },
  ])('$case', ({ text, direction }) => {
    expect(paragraphDirection(text)).toBe(direction)
  })
})
